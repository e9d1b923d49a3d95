# The transports: command encoding, the protocol operations, the USB transport
# against the simulated instruments (sim/zr) on the simulated bus (sim/usb),
# and the network transport, socket layer and service packets over loopback
# UDP against simulated networked units (each unit serves its sockets on a
# thread of its own: also under TSan).
set(transport_dir ${CMAKE_CURRENT_LIST_DIR}/transport)

# The encoder, the network error log, address texts and the protocol
# operations against a scripted transport: no unit.
vantrel_add_test(NAME zr_tests LABELS zr
  SOURCES ${transport_dir}/command_list_test.cpp
          ${transport_dir}/logger_test.cpp
          ${transport_dir}/address_texts_test.cpp
          ${transport_dir}/device_interface_test.cpp
  LIBS zr instrument sim_usb)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_tests LABELS zr
    SOURCES ${transport_dir}/device_interface_usb_test.cpp
            ${transport_dir}/usb_discovery_test.cpp
    LIBS zr sim_usb sim_zr)

  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${transport_dir}/linux_sock_interface_test.cpp
    LIBS zr sim_zr)

  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${transport_dir}/device_interface_networked_test.cpp
            ${transport_dir}/two_links_test.cpp
    LIBS zr sim_zr)

  # Tests that bind the fixed service port 43957 never run beside another
  # that does: they hold one lock on it.
  vantrel_add_test(NAME zr_net_service_tests LABELS zr THREADED
    SOURCES ${transport_dir}/udp_service_packets_test.cpp
    LIBS zr sim_zr)
  vantrel_test_resource_lock(zr_net_service_tests udp_service_port_43957)
endif()
