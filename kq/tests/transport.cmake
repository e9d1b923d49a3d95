# The analyzer link against the simulated KQ10 and KQ30 (sim/kq) and the
# tracking-generator accessory (sim/tg) on the simulated FTDI bus.
file(GLOB kq_transport_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/transport/*_test.cpp)
vantrel_add_test(NAME kq_tests LABELS kq SOURCES ${kq_transport_test_sources} LIBS kq sim_kq sim_tg)
