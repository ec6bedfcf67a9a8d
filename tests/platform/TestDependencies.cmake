# The desktop tests' own desktop is watched as another client of its X server sees it.
if(label STREQUAL "desktop")
  pkg_check_modules(PLATFORM_DESKTOP_X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(${exe} PRIVATE PkgConfig::PLATFORM_DESKTOP_X11)
endif()
