# The I/Q streaming engine end to end through the exports against the
# simulated YQ70, with tones placed by the words it was sent. The engine's
# threads and the libusb threads: also under TSan.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_e2e_threaded_tests LABELS yq e2e THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
