# The device object: open, query, services, configuration and engine
# hand-over through the exported functions against the simulated USB and
# networked units (label e2e), a client exiting with a unit open, and the
# device's own rules on devices without a unit.
set(device_dir ${CMAKE_CURRENT_LIST_DIR}/device)

vantrel_add_test(NAME zr_tests LABELS zr
  SOURCES ${device_dir}/device_rules_test.cpp
          ${device_dir}/settings_test.cpp
  LIBS zr instrument sim_usb)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_e2e_tests LABELS zr e2e
    SOURCES
      ${device_dir}/configure_test.cpp
      ${device_dir}/damaged_calibration_test.cpp
      ${device_dir}/data_folder_files_test.cpp
      ${device_dir}/open_close_test.cpp
      ${device_dir}/services_test.cpp
    LIBS zr sim_zr)

  # The networked units listen on the fixed service port: their tests hold
  # the port's lock, as the network transport's tests do.
  vantrel_add_test(NAME zr_device_network_tests LABELS zr e2e
    SOURCES ${device_dir}/network_test.cpp
    LIBS zr sim_zr)
  vantrel_test_resource_lock(zr_device_network_tests udp_service_port_43957)

  # The engines no zrConfigure mode reaches, built by their Device plans
  # on a simulated USB unit and on a networked one.
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${device_dir}/device_engines_test.cpp
            ${device_dir}/device_engines_network_test.cpp
    LIBS zr instrument sim_zr sim_usb)

  vantrel_add_test(NAME zr_e2e_threaded_tests LABELS zr e2e THREADED
    SOURCES ${device_dir}/engine_threads_test.cpp
            ${device_dir}/exit_with_units_open_test.cpp
    LIBS zr sim_zr)
endif()
