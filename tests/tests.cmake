# Test registration, included by the Windows tree. Each folder under tests/
# adds its own tests in a tests.cmake of its own.
#
# Every test has a time limit. Windows programs and end-to-end scripts run
# through tests/harness/wine-run, which gives each test a private Wine prefix
# and Xvfb display, ends both by id afterwards, and stops the test itself a
# little before ctest's own limit so that its clean-up always runs.
# OMBRIX_TIME_SCALE multiplies the limits for a run on an emulated machine
# (tests/harness/vm), where everything takes some times longer.
set(OMBRIX_TIME_SCALE 1 CACHE STRING "factor for every test's time limit")
math(EXPR TEST_TIME_LIMIT "300 * ${OMBRIX_TIME_SCALE}")
math(EXPR WINE_RUN_LIMIT "${TEST_TIME_LIMIT} - 30")
set(UNMANAGED_RUN ${CMAKE_SOURCE_DIR}/tests/harness/run-unmanaged)
include_directories(${CMAKE_SOURCE_DIR}/tests) # support/ for the test programs
set(TEST_ENVIRONMENT
    OMBRIX_BUILD=${TOP_BUILD_DIR}
    OMBRIX_WIN_BUILD=${CMAKE_BINARY_DIR}
    OMBRIX_HOST_BUILD=${HOST_BUILD_DIR}
    OMBRIX_SOURCE=${CMAKE_SOURCE_DIR}
    OMBRIX_TIMEOUT=${WINE_RUN_LIMIT})
# wine-run's code for a machine that can't start Wine's 32-bit processes.
# Every test that runs Windows programs has the label "wine".
set(WINE_SKIP_CODE 77)

# A GoogleTest program for the Windows target, linked with the extractor's
# code, run under Wine as one test.
function(add_win_gtest name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE sfxlib GTest::gtest_main)
    target_link_options(${name} PRIVATE -static)
    add_dependencies(${name} sfx)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${TEST_TIME_LIMIT} LABELS wine
                         SKIP_RETURN_CODE ${WINE_SKIP_CODE}
                         ENVIRONMENT "${TEST_ENVIRONMENT}")
endfunction()

# A test run on the host inside a private Wine prefix and display: a shell or
# Python script that starts Windows programs with `wine`.
function(add_session_test name)
    add_test(NAME ${name} COMMAND ${WINE_RUN} ${ARGN})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${TEST_TIME_LIMIT} LABELS wine
                         SKIP_RETURN_CODE ${WINE_SKIP_CODE}
                         ENVIRONMENT "${TEST_ENVIRONMENT}")
endfunction()

# A GoogleTest program for Windows that opens and answers many windows of its
# own: it runs with unmanaged windows (tests/harness/run-unmanaged), since
# without a window manager Wine waits about two seconds for each managed
# window that is hidden. LIBRARIES are linked besides sfxlib.
function(add_unmanaged_win_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE sfxlib ${ARG_LIBRARIES} GTest::gtest_main)
    target_link_options(${name} PRIVATE -static)
    add_dependencies(${name} sfx)
    add_session_test(${name} ${UNMANAGED_RUN} $<TARGET_FILE:${name}>)
endfunction()

# A test run on the host alone.
function(add_host_test name)
    add_test(NAME ${name} COMMAND ${ARGN})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${TEST_TIME_LIMIT}
                         ENVIRONMENT "${TEST_ENVIRONMENT}")
endfunction()

file(GLOB TEST_PARTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/tests.cmake)
foreach(part ${TEST_PARTS})
    include(${part})
endforeach()
