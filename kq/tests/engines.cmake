# The sweep-engine choice as a table, and the measurement engines, each built
# on the pointers the device would hand it, against the simulated units
# (tests/engines/engine_fixture.h).
set(kq_engine_fixture_sources ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp)

vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/sweep_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engines/engine_fixture_test.cpp ${kq_engine_fixture_sources}
  LIBS kq sim_kq)
