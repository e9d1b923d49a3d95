# The exports against the simulated QRA50 and QRA80: open, output, triggers,
# repeated output. Through the device's filter and transmit threads, so they
# also run under ThreadSanitizer.
file(GLOB qra_api_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/api/*.cpp)
vantrel_add_test(NAME qra_e2e_threaded_tests LABELS qra e2e THREADED
  SOURCES ${qra_api_test_sources}
  LIBS qra instrument sim_qra sim_usb)
