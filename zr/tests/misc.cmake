# The engines no configuration reaches: audio demodulation, segmented I/Q
# capture, I/Q sweep list, full-band I/Q and custom data, run directly on a
# transport to a simulated unit (sim/zr) on the simulated bus (sim/usb).
# One executable per engine family: zr_misc_<name>_tests from misc/<source>.
if(TARGET sim_zr)
  set(misc_dir ${CMAKE_CURRENT_LIST_DIR}/misc)
  foreach(entry IN ITEMS exchange:custom_fullband_test audio:audio_test
                         sweep_list:iq_sweep_list_test segmented:segmented_iq_test)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 source)
    vantrel_add_test(NAME zr_misc_${name}_tests LABELS zr THREADED
      SOURCES ${misc_dir}/${source}.cpp
      LIBS zr zr_shared sim_zr sim_usb)
  endforeach()
endif()
