# The ARM build's slow sweep engine: its capture retries, and the engine
# against the simulated units.
vantrel_add_test(NAME kqarm_threaded_tests LABELS kqarm THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/slow_sweep/robust_capture_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engines/slow_sweep/slow_sweep_engine_test.cpp
  LIBS kq_arm_test_support)
