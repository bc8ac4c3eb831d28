# The host tree: tools that run on the build machine.
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
file(GLOB HOST_CMAKE_PARTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cmake)
foreach(part ${HOST_CMAKE_PARTS})
    include(${part})
endforeach()
