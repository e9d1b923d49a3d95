# The ARM build's I/Q engine against a simulated unit that decimates in
# hardware (a threaded engine: also run under ThreadSanitizer).
vantrel_add_test(NAME kqarm_threaded_tests LABELS kqarm THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/iq/iq_engine_test.cpp
  LIBS kq_arm_test_support)
