# The traditional ZIP decryption and the password dialog.
add_win_gtest(crypt_tests
    ${CMAKE_CURRENT_LIST_DIR}/cipher_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/password_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_support.cpp)
add_session_test(crypt_archives python3 ${CMAKE_CURRENT_LIST_DIR}/cipher_archives.py)
add_session_test(crypt_e2e python3 ${CMAKE_CURRENT_LIST_DIR}/test_password_e2e.py)
add_host_test(crypt_mksfx python3 ${CMAKE_CURRENT_LIST_DIR}/mksfx_encryption_test.py)
# The password test natively, under the alignment sanitizer (host tree).
add_host_test(crypt_native_tests ${HOST_BUILD_DIR}/cipher_native_tests)
