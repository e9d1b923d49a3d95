# The analyzer link against the simulated KQ10 and KQ30 (sim/kq) and the
# tracking-generator accessory (sim/tg) on the simulated FTDI bus.
vantrel_add_test(NAME kq_transport_tests LABELS kq
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/transport/adf_tuner_test.cpp
  LIBS kq sim_kq sim_tg)
