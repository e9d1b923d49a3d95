# The audio engine on modulated carriers of the simulated stream.
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/audio_engine_test.cpp
  LIBS wz sim_wz)
# Audio from devices opened against simulated units.
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/audio_device_test.cpp
  LIBS wz sim_wz)
