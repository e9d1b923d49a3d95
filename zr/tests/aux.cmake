# Aux block readers: status, GPS and trigger, fed with aux blocks scripted byte
# by byte.
vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/aux/aux_status_reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/aux/aux_gps_reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/aux/aux_trigger_reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/aux/aux_readers_threads_test.cpp
  LIBS zr)
