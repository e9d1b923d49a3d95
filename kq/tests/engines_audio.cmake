# The audio engine against the simulated units (a threaded engine: also run
# under ThreadSanitizer).
vantrel_add_test(NAME kq_threaded_tests LABELS kq THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/audio/audio_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq platform_ipp_estimated_plans)
