# Sweeps: the plans, one step's arithmetic, the transfer scheduling, the
# normal and fast engines against the simulated units, and the sweep exports
# end to end (threaded ones also under ThreadSanitizer).
set(sweep_dir ${CMAKE_CURRENT_LIST_DIR}/sweep)

vantrel_add_test(NAME zr_tests LABELS zr
  SOURCES ${sweep_dir}/sweep_processing_test.cpp
  LIBS zr)

vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
  SOURCES ${sweep_dir}/sweep_transfer_test.cpp
  LIBS zr)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_tests LABELS zr
    SOURCES ${sweep_dir}/sweep_plan_test.cpp
    LIBS zr sim_zr)

  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${sweep_dir}/sweep_engine_test.cpp
    LIBS zr sim_usb sim_zr)

  # zrGetSweep, zrStartSweep, zrFinishSweep and zrSetSweepGPIO end to end.
  vantrel_add_test(NAME zr_e2e_threaded_tests LABELS zr e2e THREADED
    SOURCES ${sweep_dir}/sweep_api_test.cpp
      ${sweep_dir}/abort_fetch_test.cpp
    LIBS zr sim_usb sim_zr)
endif()

if(TARGET sim_zr)
  # The narrow-span sweep on a bare transport to a simulated unit.
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${sweep_dir}/narrow_sweep_test.cpp
    LIBS zr instrument sim_zr sim_usb)
endif()
