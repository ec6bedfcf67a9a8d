# The phone tests talk to the servers over loopback sockets.
target_link_libraries(${exe} PRIVATE Qt6::Network)
