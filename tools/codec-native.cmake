# A native build of the codec and the byte source, for tests, fuzzing and
# benchmarks on the build machine. tools/native/ stands in for the few
# Win32 calls these areas make (allocation, the old file calls) and for
# their neighbours (fatal reports, the chunk sink of file mode); the
# extractor itself never sees it.
find_package(ZLIB REQUIRED)

file(GLOB CODEC_NATIVE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/codec/*.cpp)
list(APPEND CODEC_NATIVE_SOURCES
    ${CMAKE_SOURCE_DIR}/src/core/input.cpp
    ${CMAKE_SOURCE_DIR}/src/core/bytes.cpp
    ${CMAKE_SOURCE_DIR}/tools/native/shim.cpp)
add_library(codec_native STATIC ${CODEC_NATIVE_SOURCES})
# tools/native first, so that <windows.h> is the stand-in.
target_include_directories(codec_native BEFORE PUBLIC
    ${CMAKE_SOURCE_DIR}/tools/native ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(codec_native PRIVATE -Wall -Wextra -Wno-missing-field-initializers)

# GoogleTest for the host (another host tool may have added it already).
if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

set(CODEC_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/codec)
add_executable(codec_native_tests
    ${CODEC_TEST_DIR}/deflate_stream.cpp
    ${CODEC_TEST_DIR}/corpus.cpp
    ${CODEC_TEST_DIR}/crc_test.cpp
    ${CODEC_TEST_DIR}/tables_test.cpp
    ${CODEC_TEST_DIR}/decoder_test.cpp
    ${CODEC_TEST_DIR}/input_test.cpp
    ${CODEC_TEST_DIR}/native_fatal_test.cpp
    ${CODEC_TEST_DIR}/roundtrip_test.cpp)
target_link_libraries(codec_native_tests PRIVATE codec_native GTest::gtest_main ZLIB::ZLIB)

# The benchmark: our decoder and CRC-32 against zlib's on the same data.
add_executable(codec_bench ${CMAKE_SOURCE_DIR}/tools/codec_bench.cpp ${CODEC_TEST_DIR}/corpus.cpp)
target_link_libraries(codec_bench PRIVATE codec_native ZLIB::ZLIB)
target_include_directories(codec_bench PRIVATE ${CODEC_TEST_DIR})

# The password test under the alignment sanitizer: it changes a field of the
# packed local header, and a misaligned access ends the program. Built from
# the sources themselves, so that the sanitizer sees the codec's code.
add_executable(cipher_native_tests ${CODEC_NATIVE_SOURCES}
    ${CMAKE_SOURCE_DIR}/tests/crypt/cipher_native_test.cpp)
target_include_directories(cipher_native_tests BEFORE PRIVATE
    ${CMAKE_SOURCE_DIR}/tools/native ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
target_compile_options(cipher_native_tests PRIVATE
    -fsanitize=alignment -fno-sanitize-recover=alignment)
target_link_options(cipher_native_tests PRIVATE -fsanitize=alignment)
target_link_libraries(cipher_native_tests PRIVATE GTest::gtest_main)
