# packdata: packs the message table and the password dialog's layout at build
# time (src/data/data.cmake runs it for the Windows tree).
find_package(ZLIB REQUIRED)
add_executable(packdata ${CMAKE_CURRENT_LIST_DIR}/packdata/packdata.cpp)
target_link_libraries(packdata PRIVATE ZLIB::ZLIB)
target_compile_options(packdata PRIVATE -Wall -Wextra)
