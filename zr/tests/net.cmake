# The zr network transport: address texts, the UDP socket layer and the
# service packets, over loopback UDP against the simulated networked units
# (each unit serves its sockets on a thread of its own: also under TSan).
# Tests that bind the fixed service port 43957 never run beside another that
# does.
set(net_dir ${CMAKE_CURRENT_LIST_DIR}/net)

vantrel_add_test(NAME zr_net_address_tests LABELS zr
  SOURCES ${net_dir}/address_texts_test.cpp
  LIBS zr)

vantrel_add_test(NAME zr_net_socket_tests LABELS zr THREADED
  SOURCES ${net_dir}/linux_sock_interface_test.cpp
  LIBS zr sim_zr)

vantrel_add_test(NAME zr_net_service_tests LABELS zr THREADED
  SOURCES ${net_dir}/udp_service_packets_test.cpp
  LIBS zr sim_zr)
set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/zr_net_service_tests_lock.cmake)
file(WRITE ${lock_file}
     "if(zr_net_service_tests_TESTS)\n"
     "  set_tests_properties(\${zr_net_service_tests_TESTS} PROPERTIES RESOURCE_LOCK udp_service_port_43957)\n"
     "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})

vantrel_add_test(NAME zr_net_transport_tests LABELS zr THREADED
  SOURCES ${net_dir}/device_interface_networked_test.cpp
          ${net_dir}/two_links_test.cpp
  LIBS zr sim_zr)
