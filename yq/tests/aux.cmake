# Aux block readers (status, trigger, GPS with its NMEA and time base), UBX
# messages and the GPS calibration record. Blocks are written by the
# simulated unit's block writer, independently of the library's layout.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_tests LABELS yq
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/aux/aux_readers_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/aux/aux_gps_reader_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/aux/ubx_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/aux/gps_record_file_test.cpp
    LIBS yq sim_yq)
endif()
