# Boot and flash maintenance against the simulated YQ70's flash: the check
# order of the boot exports, holding a unit, clearing, writing and reading
# back each area, and a new calibration reaching the next open.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_threaded_tests LABELS yq THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/maintenance/boot_flash_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
