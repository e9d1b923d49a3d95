# Single exchanges through the exports against the simulated JD20, with
# faulty, late and stray replies (threaded: the simulator's device thread).
vantrel_add_test(NAME jd_e2e_threaded_tests LABELS jd e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport/exchanges_test.cpp
  LIBS jd sim_jd)
