# mksfx: the builder of finished self-extracting files. Every .cpp file in
# tools/mksfx/ belongs to it; the program is copied to build/mksfx, beside
# build/sfx.exe, which it takes as its extractor by default.
find_package(ZLIB REQUIRED)
file(GLOB MKSFX_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/mksfx/*.cpp)
add_executable(mksfx ${MKSFX_SOURCES})
target_link_libraries(mksfx PRIVATE ZLIB::ZLIB)
# The extractor's own device names, from src/core/devices.h.
target_include_directories(mksfx PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(mksfx PRIVATE -Wall -Wextra)
add_custom_command(TARGET mksfx POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:mksfx> ${CMAKE_BINARY_DIR}/../mksfx)
