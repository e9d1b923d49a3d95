# The sweep engine: the plan as arithmetic and the per-bin offsets the device
# applies to sweeps, then sweeps end to end through the exports against the
# simulated YQ70 with a flat calibration and tones placed by the words it was
# sent, a transport fault and the reopen after it, and an abort ending a
# waiting fetch. The engine's threads and the libusb threads: also under TSan.
set(sweep_dir ${CMAKE_CURRENT_LIST_DIR}/sweep)
vantrel_add_test(NAME yq_tests LABELS yq
  SOURCES ${sweep_dir}/sweep_plan_test.cpp
          ${sweep_dir}/bin_offsets_test.cpp
  LIBS yq)

if(TARGET sim_yq)
  vantrel_add_test(NAME yq_e2e_threaded_tests LABELS yq e2e THREADED
    SOURCES
      ${sweep_dir}/sweep_test.cpp
      ${sweep_dir}/sweep_fault_reopen_test.cpp
      ${sweep_dir}/abort_fetch_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
