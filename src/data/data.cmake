# The packed message table and password dialog, generated from the sources
# beside this file by the host tree's packdata.
set(SFX_DATA_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SFX_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated)
set(SFX_GENERATED_SOURCES ${SFX_GENERATED_INCLUDE}/packed_data.cpp)
set(SFX_DATA_SOURCES
    ${SFX_DATA_DIR}/messages.txt
    ${SFX_DATA_DIR}/main_dialog.txt
    ${SFX_DATA_DIR}/password_dialog.txt)
file(MAKE_DIRECTORY ${SFX_GENERATED_INCLUDE})
add_custom_command(
    OUTPUT ${SFX_GENERATED_INCLUDE}/packed_data.cpp ${SFX_GENERATED_INCLUDE}/packed_data.h
           ${SFX_GENERATED_INCLUDE}/message_table.bin
           ${SFX_GENERATED_INCLUDE}/message_table.deflate
           ${SFX_GENERATED_INCLUDE}/password_dialog.bin
           ${SFX_GENERATED_INCLUDE}/password_dialog.deflate
    COMMAND ${HOST_BUILD_DIR}/packdata ${SFX_DATA_SOURCES} ${SFX_GENERATED_INCLUDE}
    DEPENDS ${SFX_DATA_SOURCES} ${HOST_BUILD_DIR}/packdata
    COMMENT "Packing the message table and the password dialog"
    VERBATIM)
