# The user interface: the meter, the status line and the pump of a run, the
# default folder, the main dialog from a template built by the test.
add_unmanaged_win_gtest(ui_tests SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ui_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/meter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp)

# The dialog's guard, with a password dialog of the test's own that fails.
add_unmanaged_win_gtest(ui_guard_tests SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ui_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guard_test.cpp)

# The double-byte folder test needs a double-byte ANSI code page: Wine takes
# code page 932 from a Japanese locale. The fonts of character set 128 are
# checked there too, where the dialogs use "Helv".
add_session_test(ui_tests_cp932 env LC_ALL=ja_JP.UTF-8
    ${UNMANAGED_RUN} $<TARGET_FILE:ui_tests>
    --gtest_filter=DoubleByteFolder.*:CharacterSet128.*)

# The main dialog and the Unzip command end to end, with finished files made
# by mksfx, driven by the UI driver as a user would.
add_session_test(e2e_dialog python3 ${CMAKE_SOURCE_DIR}/tests/e2e/test_dialog.py)
add_session_test(e2e_unzip python3 ${CMAKE_SOURCE_DIR}/tests/e2e/test_unzip.py)
