# The tracking-generator sweep engine against a simulated unit whose input is
# fed by the simulated accessory through a device under test.
vantrel_add_test(NAME kq_threaded_tests LABELS kq THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/tg_sweep/tg_sweep_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engines/tg_sweep/tg_sweep_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engines/tg_sweep/tg_trace_math_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq sim_tg)
