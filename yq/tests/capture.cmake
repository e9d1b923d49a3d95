# The engines no configuration path selects yet, built through the engine
# factory on a Device opened against the simulated YQ70: the I/Q sweep
# list (plan as arithmetic, then tones at every step, queued positions and
# statuses), the full-band capture and the narrow-RBW sweep (plan geometry,
# a tone at its frequency and level, statuses). The sweep list's transfer
# thread and libusb's: also under TSan.
set(capture_dir ${CMAKE_CURRENT_LIST_DIR}/capture)
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_threaded_tests LABELS yq THREADED
    SOURCES
      ${capture_dir}/iq_sweep_list_test.cpp
      ${capture_dir}/full_band_iq_test.cpp
      ${capture_dir}/narrow_sweep_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
