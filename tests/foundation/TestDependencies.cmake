# Crypto++ is an independent witness for the cipher and hash tests, never linked into
# the program.
if(label STREQUAL "unit")
  if(NOT TARGET PkgConfig::CRYPTOPP)
    pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
  endif()
  target_link_libraries(${exe} PRIVATE PkgConfig::CRYPTOPP)
endif()
