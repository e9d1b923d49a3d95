# Self-tests of the calibration-image builder and the tuning decoder (they
# join sim_yq_tests with the unit's parts).
vantrel_add_test(NAME sim_yq_tests LABELS sim
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cal_image_builder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tuning_decoder_test.cpp
  LIBS sim_yq)
