# The ARM build's fast sweep engine: its runs plan, and the engine against
# the simulated units.
vantrel_add_test(NAME kqarm_threaded_tests LABELS kqarm THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/fast_sweep/fast_segment_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engines/fast_sweep/fast_sweep_engine_test.cpp
  LIBS kq_arm_test_support)
