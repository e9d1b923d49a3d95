# The real-time engines: the image engine's geometry and pixel rows, and both
# engines against the simulated units (tests/engines/realtime/realtime_fixture.h).
vantrel_add_test(NAME kq_threaded_tests LABELS kq THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/realtime/realtime_image_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engines/realtime/realtime_image_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engines/realtime/realtime_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq)
