# The transport: command packets against the simulated unit's reading of them,
# then discovery and the interface thread against simulated units on the
# simulated bus (the thread and libusb's: also under TSan).
set(transport_dir ${CMAKE_CURRENT_LIST_DIR}/transport)

vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${transport_dir}/device_command_test.cpp
  LIBS wz sim_wz)

vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${transport_dir}/usb_discovery_test.cpp
          ${transport_dir}/device_interface_test.cpp
          ${transport_dir}/data_paths_test.cpp
  LIBS wz instrument sim_wz)
