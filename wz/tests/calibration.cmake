# The calibration images and corrections: the WZ50D checksum, temperature
# pairs and tuning words, gain and attenuation rules, interpolation and the
# rough-gain run list, against fixture images with known tables.
vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/corrections_50a_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/corrections_50c_test.cpp
  LIBS wz sim_wz)
