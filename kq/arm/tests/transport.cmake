# The ARM build's link against the simulated KQ10 and KQ30 speaking this
# build's firmware dialect (sim/kq), and the fixtures the other ARM tests
# build on.
vantrel_add_test(NAME kqarm_tests LABELS kqarm
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/transport/framing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/link_open_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/fast_sweep_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/data_reads_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/flash_dump_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/arm_engine_fixture_test.cpp
  LIBS kq_arm_test_support)
