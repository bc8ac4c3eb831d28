# Spanned sets: disk labels, volume paths and disk prompts under Wine, with
# drive A: a removable drive whose disks the tests change.
add_library(wine_drive STATIC ${CMAKE_CURRENT_LIST_DIR}/wine_drive.c)
target_include_directories(wine_drive PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# Its message boxes are answered by the test itself; unmanaged windows keep
# each one quick.
add_unmanaged_win_gtest(disks_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/disks_test.cpp
    LIBRARIES wine_drive)

# The user's hand for the end-to-end tests: changes the disk in a drive.
add_executable(change_disk ${CMAKE_CURRENT_LIST_DIR}/change_disk.c)
target_link_libraries(change_disk PRIVATE wine_drive)
target_link_options(change_disk PRIVATE -static)

# The byte source across volumes, natively (built by the host tree).
add_host_test(disks_native_tests ${HOST_BUILD_DIR}/disks_native_tests)

# Spanned sets end to end: the extractor on three disks in drive A:, the UI
# driver acting as a user who changes disks.
add_session_test(disks_e2e python3 ${CMAKE_CURRENT_LIST_DIR}/test_spanned_e2e.py)

# mksfx --disk-size: disk folders, labels, and every cut read back by the
# extractor's rules for a spanned set.
add_host_test(mksfx_span python3 ${CMAKE_CURRENT_LIST_DIR}/mksfx_span_test.py)
