# The UI driver of the end-to-end tests: a Win32 console program that finds
# windows and message boxes, reads their texts and presses their buttons. It
# is test tooling, so it uses the normal MinGW runtime; linked statically so
# that it needs no DLL beside it under Wine.
add_executable(uidriver ${CMAKE_CURRENT_LIST_DIR}/uidriver.cpp)
target_compile_options(uidriver PRIVATE -O1 -Wall -Wextra)
target_link_libraries(uidriver PRIVATE user32 gdi32 shell32 kernel32)
target_link_options(uidriver PRIVATE -static)
set_target_properties(uidriver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
