# The packed data, the builder and the extractor's image, checked on the host.
add_host_test(data_layouts python3 ${CMAKE_CURRENT_LIST_DIR}/layout_test.py)
add_host_test(mksfx_builder python3 ${CMAKE_CURRENT_LIST_DIR}/mksfx_test.py)
add_session_test(e2e_setup python3 ${CMAKE_CURRENT_LIST_DIR}/test_setup_e2e.py)
add_session_test(mksfx_inputs_e2e python3 ${CMAKE_CURRENT_LIST_DIR}/test_mksfx_inputs_e2e.py)
