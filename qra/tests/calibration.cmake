# Calibration images, cache files and lookups. The fixture images come from
# the simulated generator's builder (sim/qra), written independently of the
# library's layouts.
file(GLOB qra_calibration_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/calibration/*.cpp)
vantrel_add_test(NAME qra_tests LABELS qra
  SOURCES ${qra_calibration_test_sources}
  LIBS qra sim_qra)
