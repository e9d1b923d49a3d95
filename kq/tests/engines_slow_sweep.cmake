# The slow sweep engine against the simulated units.
vantrel_add_test(NAME kq_threaded_tests LABELS kq THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/slow_sweep/slow_sweep_engine_test.cpp
          ${kq_engine_fixture_sources}
  LIBS kq sim_kq)
