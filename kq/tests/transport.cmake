# The analyzer link against the simulated KQ10 and KQ30 (sim/kq) and the
# tracking-generator accessory (sim/tg) on the simulated FTDI bus.
vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/transport/adf_tuner_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/link_open_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/command_frames_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/replies_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/data_reads_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/tuning_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport/tg_link_test.cpp
  LIBS kq sim_kq sim_tg)
