# The audio engine, which no configuration reaches, run directly on a
# transport to a simulated unit (sim/zr) on the simulated bus (sim/usb).
if(TARGET sim_zr)
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/audio_test.cpp
    LIBS zr instrument sim_zr sim_usb)
endif()
