# The phone tests talk to the servers over loopback sockets.
target_link_libraries(${exe} PRIVATE Qt6::Network)
# The announcement tests start servers in processes of their own inside a network namespace.
if(label STREQUAL "server")
  add_dependencies(${exe} zelk_bonjour_announce zelk_android_announce)
endif()
