# The app folder's tests cover the shell and the modules above it.
zelk_link_tests(${exe} app_passwords)
zelk_link_tests(${exe} app_contacts)
zelk_link_tests(${exe} app_calendar)
zelk_link_tests(${exe} app_exchange)
zelk_link_tests(${exe} app_notes)
zelk_link_tests(${exe} app_mail)
# The phone profile's options pair a phone again with the scripted phone of the phone tests, and
# the contacts view takes in what a scripted phone's sync brings.
if(label STREQUAL "ui" OR label STREQUAL "db")
  target_sources(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone/ScriptedPhone.cpp
                                ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone/ScriptedAndroid.cpp)
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone)
endif()
# The contacts view's server test has another program write into the served vault.
if(label STREQUAL "server")
  add_dependencies(${exe} zelk_contacts_writer)
endif()
