# The ARM build's link against the simulated KQ10 and KQ30 speaking this
# build's firmware dialect (sim/kq), and the fixtures the other ARM tests
# build on.
file(GLOB kqarm_transport_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/transport/*_test.cpp)
vantrel_add_test(NAME kqarm_tests LABELS kqarm
  SOURCES ${kqarm_transport_test_sources} ${CMAKE_CURRENT_LIST_DIR}/support/arm_engine_fixture_test.cpp
  LIBS kq_arm_test_support)
