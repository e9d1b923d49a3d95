# Transport faults through the exports against simulated units: during
# sweeps, opens and streams of every model (engines' threads: also under
# TSan).
vantrel_add_test(NAME wz_e2e_threaded_tests LABELS wz e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/api/faults_test.cpp
  LIBS wz sim_wz)
# What the exports refuse or repair: offsets and ratios no unit can have,
# damaged calibration, sweeps too large to hold; the real-time exports, the
# rough-gain tables and a unit with a blank serial.
vantrel_add_test(NAME wz_e2e_threaded_tests LABELS wz e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/api/checks_test.cpp
  LIBS wz sim_wz)
