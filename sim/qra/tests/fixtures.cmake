# Self-tests of the calibration-image builder and the output decoder.
vantrel_add_test(NAME sim_qra_fixture_tests LABELS sim
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/output_decoder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cal_image_builder_test.cpp
  LIBS sim_qra)
