# The byte source across the volumes of a spanned set, natively, on the
# native build of the codec and the byte source (codec-native.cmake).
add_executable(disks_native_tests ${CMAKE_SOURCE_DIR}/tests/disks/input_span_test.cpp)
target_link_libraries(disks_native_tests PRIVATE codec_native GTest::gtest_main)
