# The real-time and audio engines, each built directly from its plan on a
# device opened against the simulated YQ70 (the configuration gate does not
# build these modes), with tones and modulated carriers placed by the words
# the unit was sent; their threads also run under TSan.
set(rt_audio_dir ${CMAKE_CURRENT_LIST_DIR}/engines)

if(TARGET sim_yq)
  vantrel_add_test(NAME yq_threaded_tests LABELS yq THREADED
    SOURCES ${rt_audio_dir}/audio_test.cpp
    LIBS yq sim_yq sim_usb)
endif()

if(TARGET sim_yq)
  vantrel_add_test(NAME yq_threaded_tests LABELS yq THREADED
    SOURCES ${rt_audio_dir}/realtime_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
