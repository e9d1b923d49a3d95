# Synthesizer frames, with and without the VCO table, and the round trip of
# both models through the simulated generator's independent decoder.
file(GLOB qra_frontend_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/frontend/*.cpp)
vantrel_add_test(NAME qra_tests LABELS qra
  SOURCES ${qra_frontend_test_sources}
  LIBS qra sim_qra)
