# The extractor's file as built: every instruction in it runs on a 386. The
# check itself is tried on a table of single instructions.
add_host_test(sfx_instructions ${CMAKE_SOURCE_DIR}/tests/harness/check-instructions
              ${TOP_BUILD_DIR}/sfx.exe)
add_host_test(check_instructions_cases ${CMAKE_SOURCE_DIR}/tests/harness/check-instructions-test)
