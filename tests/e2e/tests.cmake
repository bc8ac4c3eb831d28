# End-to-end tests: the extractor under Wine, driven by the UI driver.
add_session_test(e2e_driver python3 ${CMAKE_CURRENT_LIST_DIR}/test_driver.py)
add_session_test(e2e_startup python3 ${CMAKE_CURRENT_LIST_DIR}/test_startup.py)
