# The extraction run, output paths and folders, and output files. The test
# program answers its own message boxes (fixture.cpp), so it runs with
# unmanaged windows to keep each box quick.
add_unmanaged_win_gtest(extract_tests SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/boxes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/walk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_test.cpp)

# One extraction run over a finished file, for the end-to-end tests below.
add_executable(extract_runner ${CMAKE_CURRENT_LIST_DIR}/runner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/boxes.cpp)
target_link_libraries(extract_runner PRIVATE sfxlib)
target_link_options(extract_runner PRIVATE -static)
add_session_test(extract_e2e python3 ${CMAKE_CURRENT_LIST_DIR}/test_extract_e2e.py)
add_session_test(extract_dialog python3 ${CMAKE_CURRENT_LIST_DIR}/test_extract_dialog.py)
