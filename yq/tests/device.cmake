# The device object through the exported functions against the simulated
# YQ70 (sim/yq): check order, settings, open, close and preset, a client
# exiting with a unit open, the configuration gate and the mode rules,
# diagnostics, GPS, and the engines the gate does not admit, built through the
# device's own configurations. The transfers complete on libusb threads and
# the unit paces on its own: also under TSan.
set(device_dir ${CMAKE_CURRENT_LIST_DIR}/device)
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_e2e_threaded_tests LABELS yq e2e THREADED
    SOURCES
      ${device_dir}/checks_test.cpp
      ${device_dir}/setters_test.cpp
      ${device_dir}/open_close_test.cpp
      ${device_dir}/modes_test.cpp
      ${device_dir}/gps_test.cpp
      ${device_dir}/diagnostics_test.cpp
      ${device_dir}/engine_slots_test.cpp
      ${device_dir}/exit_with_units_open_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
