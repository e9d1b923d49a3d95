# Command and sample words of the stream, the control words of both models,
# the command builder, and the USB transport against the simulated generator
# (whose transfers complete on the fake bus's event handling: threaded).
file(GLOB qra_transport_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/transport/*.cpp)
vantrel_add_test(NAME qra_threaded_tests LABELS qra THREADED
  SOURCES ${qra_transport_test_sources}
  LIBS qra instrument sim_qra sim_usb)
