# Resampling plans, the interpolation cascade and the frequency shifter.
file(GLOB qra_resampling_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/resampling/*.cpp)
vantrel_add_test(NAME qra_tests LABELS qra
  SOURCES ${qra_resampling_test_sources}
  LIBS qra)
