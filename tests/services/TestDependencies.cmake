# The sign-in window's tests run on a desktop of their own.
if(label STREQUAL "desktop")
  zelk_link_tests(${exe} services_ui)
endif()
