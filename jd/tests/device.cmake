# Voltages and diagnostics through the exports, against the simulated JD20 on
# a pseudo-terminal (threaded: the simulator's device thread).
vantrel_add_test(NAME jd_e2e_threaded_tests LABELS jd e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device/voltage_test.cpp ${CMAKE_CURRENT_LIST_DIR}/device/diagnostics_test.cpp
  LIBS jd sim_jd)
