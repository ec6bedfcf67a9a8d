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
