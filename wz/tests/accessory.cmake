# The tracking-generator accessory: its levels, attenuator choices and
# levelling tables against hand values, and its link (frames, EEPROM read,
# calibration cache) against the simulated accessory on the fake libftdi.
set(accessory_dir ${CMAKE_CURRENT_LIST_DIR}/accessory)

vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${accessory_dir}/tg_levels_test.cpp
          ${accessory_dir}/tg_link_test.cpp
          ${accessory_dir}/tg_calibration_read_test.cpp
  LIBS wz instrument platform_ftd2xx sim_tg)
