# The zr network transport: address texts, the UDP socket layer, the network
# transport and the service packets, over loopback UDP against the simulated
# networked units (each unit serves its sockets on a thread of its own: also
# under TSan).
set(net_dir ${CMAKE_CURRENT_LIST_DIR}/net)

# Tests that bind the fixed service port 43957 never run beside another that
# does: they share one CTest resource lock.
function(zr_net_lock_service_port exe)
  set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_lock.cmake)
  file(WRITE ${lock_file}
       "if(${exe}_TESTS)\n"
       "  set_tests_properties(\${${exe}_TESTS} PROPERTIES RESOURCE_LOCK udp_service_port_43957)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})
endfunction()

vantrel_add_test(NAME zr_net_address_tests LABELS zr
  SOURCES ${net_dir}/address_texts_test.cpp
  LIBS zr)

vantrel_add_test(NAME zr_net_socket_tests LABELS zr THREADED
  SOURCES ${net_dir}/linux_sock_interface_test.cpp
  LIBS zr sim_zr)

vantrel_add_test(NAME zr_net_transport_tests LABELS zr THREADED
  SOURCES ${net_dir}/device_interface_networked_test.cpp
          ${net_dir}/two_links_test.cpp
  LIBS zr sim_zr)

vantrel_add_test(NAME zr_net_service_tests LABELS zr THREADED
  SOURCES ${net_dir}/udp_service_packets_test.cpp
  LIBS zr sim_zr)
zr_net_lock_service_port(zr_net_service_tests)

# The network configuration export end to end. (Its threads are those of the
# service tests above, which ThreadSanitizer already covers.)
vantrel_add_test(NAME zr_net_export_tests LABELS zr e2e
  SOURCES ${net_dir}/network_exports_test.cpp
  LIBS zr sim_zr)
zr_net_lock_service_port(zr_net_export_tests)

# The device tests open networked units that listen on the service port too.
zr_net_lock_service_port(zr_device_e2e_tests)
