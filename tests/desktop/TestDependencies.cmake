# The keyboard's state (its active layout) is set through Xlib's keyboard extension.
pkg_check_modules(DESKTOP_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(${exe} PRIVATE PkgConfig::DESKTOP_X11)
