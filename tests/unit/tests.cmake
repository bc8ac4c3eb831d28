add_win_gtest(startup_tests
    ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recovery_test.cpp)
