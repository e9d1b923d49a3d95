# Maintenance: the USB and network maintenance exports, the capture-memory
# check and the administration exports, end to end against the simulated
# units (sim/zr) on the simulated bus (sim/usb).
set(maintenance_dir ${CMAKE_CURRENT_LIST_DIR}/maintenance)

if(TARGET sim_zr)
  # The capture memory check against the simulated run program, without a bus.
  vantrel_add_test(NAME zr_tests LABELS zr
    SOURCES ${maintenance_dir}/ddr_check_test.cpp
    LIBS zr sim_zr)

  # zrConfigNet against simulated maintenance ports of networked units, and
  # zrConfigUSB against simulated USB units.
  vantrel_add_test(NAME zr_e2e_tests LABELS zr e2e
    SOURCES ${maintenance_dir}/config_net_test.cpp
    LIBS zr sim_zr)
  vantrel_add_test(NAME zr_e2e_tests LABELS zr e2e
    SOURCES ${maintenance_dir}/config_usb_test.cpp
    LIBS zr sim_zr)

  vantrel_add_test(NAME zr_e2e_tests LABELS zr e2e
    SOURCES ${maintenance_dir}/admin_e2e_test.cpp
    LIBS zr sim_zr)
endif()
