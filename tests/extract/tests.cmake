# The extraction run, output paths and folders, and output files. The test
# program answers its own message boxes (fixture.cpp), so it runs with
# unmanaged windows to keep each box quick.
add_executable(extract_tests
    ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/walk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_test.cpp)
target_link_libraries(extract_tests PRIVATE sfxlib GTest::gtest_main)
target_link_options(extract_tests PRIVATE -static)
add_dependencies(extract_tests sfx)
add_session_test(extract_tests ${CMAKE_CURRENT_LIST_DIR}/run-unmanaged
    $<TARGET_FILE:extract_tests>)
