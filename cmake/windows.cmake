# The Windows tree.
set(HOST_BUILD_DIR "" CACHE PATH "the host tree, with the packer and the builder")
if(NOT HOST_BUILD_DIR)
    message(FATAL_ERROR "HOST_BUILD_DIR must name the host build tree")
endif()
set(TOP_BUILD_DIR "${CMAKE_BINARY_DIR}/.." CACHE PATH "build/ with sfx.exe and mksfx")
set(WINE_RUN ${CMAKE_SOURCE_DIR}/tests/harness/wine-run)

# The program's sources. Stand-ins fill the places of areas not built yet.
file(GLOB SFX_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/codec/*.cpp
     ${CMAKE_SOURCE_DIR}/src/core/*.cpp
     ${CMAKE_SOURCE_DIR}/src/ui/*.cpp
     ${CMAKE_SOURCE_DIR}/src/standins/*.cpp)
list(FILTER SFX_SOURCES EXCLUDE REGEX "/core/crt\\.cpp$")
include(${CMAKE_SOURCE_DIR}/src/data/data.cmake OPTIONAL RESULT_VARIABLE DATA_RULES)
list(APPEND SFX_SOURCES ${SFX_GENERATED_SOURCES})

# The program runs on every processor from the 386 on (Windows 95 and NT
# 3.51 start on one): the compiler and the assembler are held to its
# instructions, and tuned for the machines of today. The check after the
# build (tests/harness/check-instructions) looks at the file itself, since
# libgcc's helpers are linked in as Debian built them.
set(SFX_COMPILE_OPTIONS -Os -march=i386 -mtune=generic -Wa,-march=i386
    -Wall -Wextra -Wno-missing-field-initializers -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-stack-protector -fno-builtin -ffreestanding)
# The decoder, the CRC and the byte routines carry nearly all of an
# extraction's time; they are optimised for speed, the rest for size. Loops
# that look like copies stay loops: the program's own memcpy is a byte loop.
set(SFX_HOT_SOURCES
    ${CMAKE_SOURCE_DIR}/src/codec/decoder.cpp
    ${CMAKE_SOURCE_DIR}/src/codec/crc.cpp
    ${CMAKE_SOURCE_DIR}/src/core/bytes.cpp)
set_source_files_properties(${SFX_HOT_SOURCES} PROPERTIES
    COMPILE_OPTIONS "-O2;-fno-tree-loop-distribute-patterns")

# The extractor: no C runtime, entry point StartProgram itself, a small stack.
add_executable(sfx WIN32 ${SFX_SOURCES} ${CMAKE_SOURCE_DIR}/src/core/crt.cpp)
target_include_directories(sfx PRIVATE ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_INCLUDE})
target_compile_options(sfx PRIVATE ${SFX_COMPILE_OPTIONS})
target_link_options(sfx PRIVATE -nostdlib -nostartfiles -mwindows -s
    -Wl,-e,_StartProgram@0 "SHELL:-Xlinker --stack -Xlinker 32000,4096"
    "SHELL:-Xlinker --heap -Xlinker 32000,4096")
target_link_libraries(sfx PRIVATE kernel32 user32 gdi32 advapi32 gcc)
set_target_properties(sfx PROPERTIES OUTPUT_NAME sfx SUFFIX .exe)
# The file as built carries its own entry point in its configuration block,
# so that it passes the entry-point check and reports itself as unfinished.
add_custom_command(TARGET sfx POST_BUILD
    COMMAND ${HOST_BUILD_DIR}/mksfx --prime $<TARGET_FILE:sfx>
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:sfx> ${TOP_BUILD_DIR}/sfx.exe)

# The same code, compiled alike, as a library for the Windows test programs.
add_library(sfxlib STATIC ${SFX_SOURCES})
target_include_directories(sfxlib PUBLIC ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_INCLUDE})
target_compile_options(sfxlib PRIVATE ${SFX_COMPILE_OPTIONS})
target_link_libraries(sfxlib PUBLIC kernel32 user32 gdi32 advapi32)

# The codec's benchmark as the program is built: the codec from sfxlib
# (the extractor's sources, flags and target) against zlib for the same
# target, run under Wine by tools/bench.sh.
find_library(ZLIB_WINDOWS_STATIC NAMES libz.a)
if(NOT ZLIB_WINDOWS_STATIC)
    message(FATAL_ERROR "zlib for i686-w64-mingw32 is missing: run make deps")
endif()
add_executable(codec_bench ${CMAKE_SOURCE_DIR}/tools/codec_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/codec/corpus.cpp)
target_include_directories(codec_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/codec)
target_compile_options(codec_bench PRIVATE -O2)
target_link_libraries(codec_bench PRIVATE sfxlib ${ZLIB_WINDOWS_STATIC})
target_link_options(codec_bench PRIVATE -static)

# GoogleTest for the Windows target.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
include(${CMAKE_SOURCE_DIR}/tests/tests.cmake)
