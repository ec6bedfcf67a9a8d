# The sync wizard's pairing tests play the phone with the scripted phone of the phone tests.
target_sources(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone/ScriptedPhone.cpp
                              ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone/ScriptedAndroid.cpp)
target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/mobile/phone)
target_link_libraries(${exe} PRIVATE Qt6::Network)
