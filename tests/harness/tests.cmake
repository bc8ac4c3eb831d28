# The extractor's file as built: every instruction in it runs on a 386.
add_host_test(sfx_instructions ${CMAKE_SOURCE_DIR}/tests/harness/check-instructions
              ${TOP_BUILD_DIR}/sfx.exe)
