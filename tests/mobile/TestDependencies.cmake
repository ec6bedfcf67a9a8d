# The phone tests talk to the servers over loopback sockets.
target_link_libraries(${exe} PRIVATE Qt6::Network)
# The Bonjour test starts a server in a process of its own inside a network namespace.
if(label STREQUAL "server")
  add_dependencies(${exe} zelk_bonjour_announce)
endif()
