# The command line, Help and launching the archiver.
add_executable(record_command WIN32 ${CMAKE_CURRENT_LIST_DIR}/record_command.cpp)
target_link_options(record_command PRIVATE -static)

add_win_gtest(cmdline_tests
    ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cmdline_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_test.cpp)
add_dependencies(cmdline_tests record_command)
