# The command line, Help and launching the archiver.

# Helpers for the tests: a stand-in archiver that records its command line,
# and a way to hold Shift through the system's input.
add_executable(record_command WIN32 ${CMAKE_CURRENT_LIST_DIR}/record_command.cpp)
target_link_options(record_command PRIVATE -static)
add_executable(press_shift WIN32 ${CMAKE_CURRENT_LIST_DIR}/press_shift.cpp)
target_link_options(press_shift PRIVATE -static)

add_win_gtest(cmdline_tests
    ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cmdline_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_test.cpp)
add_dependencies(cmdline_tests record_command press_shift)

# End to end, through the UI driver and finished files made by the builder.
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/sfxdriver.py)
    add_session_test(e2e_cmdline python3 ${CMAKE_CURRENT_LIST_DIR}/test_cmdline_e2e.py)
endif()
