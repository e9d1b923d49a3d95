# Boot and flash maintenance against the simulated YQ70's flash: the check
# order of the boot exports, holding a unit, clearing, writing and reading
# back each area, and a new calibration reaching the next open.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_threaded_tests LABELS yq THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/maintenance/boot_flash_test.cpp
    LIBS yq sim_yq sim_usb)
endif()

# The yqAdmin exports and yqBootStrap end to end against the simulated YQ70:
# check order, calibration facts, the coarse tune value reaching the unit,
# the refused full-band capture, and the bootstrap loading a unit that waits
# in its USB chip's own boot loader. The transfers complete on libusb threads:
# also under TSan.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_e2e_threaded_tests LABELS yq e2e THREADED
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/maintenance/admin_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/maintenance/bootstrap_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
