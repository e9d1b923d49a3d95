# Command and sample words of the stream, the control words of both models
# and the command builder.
file(GLOB qra_transport_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/transport/*.cpp)
vantrel_add_test(NAME qra_transport_tests LABELS qra
  SOURCES ${qra_transport_test_sources}
  LIBS qra zr_shared sim_qra sim_usb)
