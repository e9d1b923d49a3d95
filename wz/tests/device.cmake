# The device layer: the WZ50A's IF self-calibration evaluation, and the
# device classes against simulated units (flash-written timebase and tuning
# words, power states, UART and port words).
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device/if_self_cal_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/device/wz_device_50c_test.cpp
  LIBS wz sim_wz)
