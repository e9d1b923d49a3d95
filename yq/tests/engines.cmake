# The acquisition engines: the sweep plan as arithmetic, then the sweep and
# I/Q engines end to end through the exports against the simulated YQ70 with
# a flat calibration and tones placed by the words it was sent. The engines'
# threads and the libusb threads: also under TSan.
set(engines_dir ${CMAKE_CURRENT_LIST_DIR}/engines)
vantrel_add_test(NAME yq_tests LABELS yq
  SOURCES ${engines_dir}/sweep_plan_test.cpp
  LIBS yq)

if(TARGET sim_yq)
  vantrel_add_test(NAME yq_e2e_threaded_tests LABELS yq e2e THREADED
    SOURCES
      ${engines_dir}/sweep_test.cpp
      ${engines_dir}/sweep_fault_reopen_test.cpp
      ${engines_dir}/abort_fetch_test.cpp
      ${engines_dir}/iq_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
