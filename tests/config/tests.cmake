# Set-up under Wine: the message table as loaded, the configuration block's
# checks and the header strings, with fixture files made by the tests.
add_win_gtest(setup_tests
    ${CMAKE_CURRENT_LIST_DIR}/box_watcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setup_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/messages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/config_test.cpp)
