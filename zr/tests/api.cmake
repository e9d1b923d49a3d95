# The exported interface: argument checks, status texts, VITA-49 packets, the
# device table's lock, the network configuration export end to end, and the
# shipped shared library's export list.
set(api_dir ${CMAKE_CURRENT_LIST_DIR}/api)

# The open exports reach the USB layer of instrument; the simulated bus stands
# in for libusb, after the archive that needs it.
vantrel_add_test(NAME zr_tests LABELS zr
  SOURCES ${api_dir}/exports_test.cpp
          ${api_dir}/vita49_test.cpp
  LIBS zr instrument sim_usb)

# Open and close from several threads at once: the device table's lock.
vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
  SOURCES ${api_dir}/device_table_test.cpp
  LIBS zr instrument sim_usb)

if(TARGET sim_zr)
  # The network configuration export end to end. (Its threads are those of the
  # service tests, which ThreadSanitizer already covers.) It listens on the
  # fixed service port, so it holds the port's lock.
  vantrel_add_test(NAME zr_net_export_tests LABELS zr e2e
    SOURCES ${api_dir}/network_exports_test.cpp
    LIBS zr sim_zr)
  vantrel_test_resource_lock(zr_net_export_tests udp_service_port_43957)
endif()

vantrel_add_api_library_test(zr LABELS zr)
