# The audio engine, built directly from its plan on a device opened against
# the simulated YQ70 (the configuration gate does not build this mode), with
# modulated carriers placed by the words the unit was sent; its threads also
# run under TSan.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_threaded_tests LABELS yq THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/audio_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
