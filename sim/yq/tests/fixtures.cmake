# Self-tests of the calibration-image builder and the tuning decoder.
vantrel_add_test(NAME sim_yq_fixture_tests LABELS sim
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cal_image_builder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tuning_decoder_test.cpp
  LIBS sim_yq)
