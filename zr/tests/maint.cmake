# Maintenance: flash images, the USB and network maintenance exports, the
# capture-memory check, the administration exports and the full-band stepped
# capture. The exports run end to end against the simulated units (sim/zr) on
# the simulated bus (sim/usb).
set(maint_dir ${CMAKE_CURRENT_SOURCE_DIR}/maint)

# Image stamping and the page writer against hand-built images: no unit.
vantrel_add_test(NAME zr_flash_image_tests LABELS zr
  SOURCES ${maint_dir}/flash_image_test.cpp
  LIBS zr_shared)

if(TARGET sim_zr)
  # The full-band stepped engine's thread and the capture memory check
  # against the simulated run program, without a bus.
  vantrel_add_test(NAME zr_fullband_engine_tests LABELS zr THREADED
    SOURCES ${maint_dir}/fullband_engine_test.cpp
    LIBS zr sim_zr)
  vantrel_add_test(NAME zr_ddr_check_tests LABELS zr
    SOURCES ${maint_dir}/ddr_check_test.cpp
    LIBS zr sim_zr)
endif()

if(TARGET sim_zr)
  # zrConfigNet against simulated maintenance ports of networked units, and
  # zrConfigUSB against simulated USB units.
  vantrel_add_test(NAME zr_config_net_tests LABELS zr e2e
    SOURCES ${maint_dir}/config_net_test.cpp
    LIBS zr sim_zr)
  vantrel_add_test(NAME zr_config_usb_tests LABELS zr e2e
    SOURCES ${maint_dir}/config_usb_test.cpp
    LIBS zr sim_zr)
endif()

if(TARGET sim_zr)
  # The full-band stepped capture and the administration exports through the
  # exported functions against simulated USB units.
  vantrel_add_test(NAME zr_fullband_e2e_tests LABELS zr e2e THREADED
    SOURCES ${maint_dir}/fullband_e2e_test.cpp
    LIBS zr sim_zr)
  vantrel_add_test(NAME zr_admin_e2e_tests LABELS zr e2e
    SOURCES ${maint_dir}/admin_e2e_test.cpp
    LIBS zr sim_zr)
endif()
