# The ARM build's broadband engine against a simulated KQ30 whose detector
# sees its tones (a threaded engine: also run under ThreadSanitizer).
vantrel_add_test(NAME kqarm_threaded_tests LABELS kqarm THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/broadband_sweep/broadband_sweep_engine_test.cpp
  LIBS kq_arm_test_support)
