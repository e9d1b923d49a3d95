# The real-time image engine: its geometry and pixel rows, and the engine
# against the simulated units (tests/engines/engine_fixture.h).
vantrel_add_test(NAME kq_engines_realtime_tests LABELS kq THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/realtime/realtime_image_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engines/realtime/realtime_image_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq)
