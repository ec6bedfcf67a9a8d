# The keyboard's state (its active layout) is set through Xlib's keyboard extension, and a key
# chord is pressed through XTest without touching that state.
pkg_check_modules(DESKTOP_X11 REQUIRED IMPORTED_TARGET x11 xtst)
target_link_libraries(${exe} PRIVATE PkgConfig::DESKTOP_X11)
# The phone wizard's scenario plays the Android device with the scripted phone of the phone tests.
target_sources(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone/ScriptedPhone.cpp
                              ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone/ScriptedAndroid.cpp)
target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone)
target_link_libraries(${exe} PRIVATE Qt6::Network)
# The module scenarios run the program with a stub module beside the passwords one.
add_dependencies(${exe} zelkvault_stubmodule)
# The drop scenarios drag files from another program.
add_dependencies(${exe} zelk_file_drag_source)
# A scenario stores a note's page as the note editor writes it (check boxes in RTF).
target_link_libraries(${exe} PRIVATE richtext)
# The calendar's side-panel scenario runs once more at 150 %, where its drags reach other pixels
# (the screen grows with the scale, tests/support/TestMain.cpp).
add_test(NAME ${exe}/agenda-150 COMMAND ${exe} --gtest_brief=1 --gtest_filter=CalendarAgendaOnDesktop.*
                                        --gtest_output=xml:${ZELK_TEST_RESULTS}/${exe}.agenda-150.xml)
set_tests_properties(${exe}/agenda-150 PROPERTIES LABELS desktop COST 2 TIMEOUT 1500
  ENVIRONMENT "LANG=C.UTF-8;QT_QPA_PLATFORM=offscreen;ZELK_DESKTOP_SCALE=1.5")
# The contacts view pastes what another program put on the clipboard.
if(TARGET zelk_contacts_clipboard_source)
  add_dependencies(${exe} zelk_contacts_clipboard_source)
endif()
