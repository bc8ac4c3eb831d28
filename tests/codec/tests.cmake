# The codec and the byte source on the real target: the edge-case tables
# run under Wine against the extractor's own code.
set(CODEC_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
add_win_gtest(codec_tests
    ${CODEC_TEST_DIR}/deflate_stream.cpp
    ${CODEC_TEST_DIR}/crc_test.cpp
    ${CODEC_TEST_DIR}/tables_test.cpp
    ${CODEC_TEST_DIR}/decoder_test.cpp
    ${CODEC_TEST_DIR}/input_test.cpp)

# The same tables natively, with the round trips against zlib and the
# failures that need the native allocator (built by the host tree).
add_host_test(codec_native_tests ${HOST_BUILD_DIR}/codec_native_tests)

# The decoder fuzzed for a minute against zlib, from a small seed corpus,
# with two workers so that the tests beside it keep their cores.
add_host_test(codec_fuzz ${CMAKE_SOURCE_DIR}/tools/fuzz.sh ${TOP_BUILD_DIR} 60 2)
