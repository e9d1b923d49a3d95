# Captures: the full-band stepped capture (its engine's thread without a bus,
# and end to end through the exports), and the engines no configuration
# reaches, run directly on a transport to a simulated unit: segmented I/Q,
# full-band I/Q and custom data.
set(capture_dir ${CMAKE_CURRENT_LIST_DIR}/capture)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${capture_dir}/full_band_stepped_engine_test.cpp
    LIBS zr sim_zr)
  vantrel_add_test(NAME zr_e2e_threaded_tests LABELS zr e2e THREADED
    SOURCES ${capture_dir}/full_band_stepped_e2e_test.cpp
    LIBS zr sim_zr)

  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${capture_dir}/custom_data_full_band_iq_test.cpp
    LIBS zr instrument sim_zr sim_usb)
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${capture_dir}/segmented_iq_test.cpp
    LIBS zr instrument sim_zr sim_usb)
endif()
