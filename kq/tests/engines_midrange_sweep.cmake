# The midrange sweep engine against simulated units running their
# frequency-switching loops.
vantrel_add_test(NAME kq_threaded_tests LABELS kq THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/midrange_sweep/midrange_sweep_engine_test.cpp ${kq_engine_fixture_sources}
  LIBS kq sim_kq)
