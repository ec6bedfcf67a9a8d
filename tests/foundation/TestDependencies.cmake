# Crypto++ is an independent witness for the cipher and hash tests, never linked into
# the program.
if(label STREQUAL "unit")
  if(NOT TARGET PkgConfig::CRYPTOPP)
    pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
  endif()
  target_link_libraries(${exe} PRIVATE PkgConfig::CRYPTOPP)
endif()
# The library's own one-call Argon2id is the reference of the master key tests.
if(label STREQUAL "unit")
  target_link_libraries(${exe} PRIVATE PkgConfig::ARGON2)
endif()
# A master password change in a process of its own, which the hardening test kills midway; the
# large writes the kill campaign kills.
if(label STREQUAL "db")
  add_dependencies(${exe} zelk_change_master_password zelk_vault_writer)
endif()
# A user dictionary change in a process of its own, which the spelling test kills.
if(label STREQUAL "unit")
  add_dependencies(${exe} zelk_spell_add_word)
endif()
# What a closing window uncovered is watched from another client of the X server: the exposes
# and the drawing (damage) of the window beneath, which may hold a view the GPU draws.
if(label STREQUAL "desktop")
  pkg_check_modules(FOUNDATION_DESKTOP_X11 REQUIRED IMPORTED_TARGET x11 xdamage)
  find_package(Qt6 6.4 REQUIRED COMPONENTS OpenGLWidgets)
  target_link_libraries(${exe} PRIVATE PkgConfig::FOUNDATION_DESKTOP_X11 Qt6::OpenGLWidgets)
endif()
