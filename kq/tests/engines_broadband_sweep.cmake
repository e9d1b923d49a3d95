# The broadband sweep engine against simulated units whose detector sees
# their tones.
vantrel_add_test(NAME kq_threaded_tests LABELS kq THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/broadband_sweep/broadband_sweep_engine_test.cpp ${kq_engine_fixture_sources}
  LIBS kq sim_kq)
