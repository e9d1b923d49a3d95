# The engines no configuration reaches: audio demodulation, segmented I/Q
# capture, I/Q sweep list, full-band I/Q and custom data, run directly on a
# transport to a simulated unit (sim/zr) on the simulated bus (sim/usb).
set(misc_dir ${CMAKE_CURRENT_LIST_DIR}/misc)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_misc_exchange_tests LABELS zr THREADED
    SOURCES ${misc_dir}/custom_fullband_test.cpp
    LIBS zr zr_shared sim_zr sim_usb)
endif()

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_misc_audio_tests LABELS zr THREADED
    SOURCES ${misc_dir}/audio_test.cpp
    LIBS zr zr_shared sim_zr sim_usb)
endif()

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_misc_sweep_list_tests LABELS zr THREADED
    SOURCES ${misc_dir}/iq_sweep_list_test.cpp
    LIBS zr zr_shared sim_zr sim_usb)
endif()

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_misc_segmented_tests LABELS zr THREADED
    SOURCES ${misc_dir}/segmented_iq_test.cpp
    LIBS zr zr_shared sim_zr sim_usb)
endif()
