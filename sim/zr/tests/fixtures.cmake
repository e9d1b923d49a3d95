# Self-tests of the calibration-image builder and the LO decoder (they join
# sim_zr_tests with the other declarations of this folder not run under TSan).
vantrel_add_test(NAME sim_zr_tests LABELS sim
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lo_decoder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cal_image_builder_test.cpp
  LIBS sim_zr)
