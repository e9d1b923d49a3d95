# The simulated YQ70: its aux block and GPS receiver on their own, then the
# whole unit on the simulated USB bus (libusb threads and the pacer's thread:
# also under TSan).
vantrel_add_test(NAME sim_yq_tests LABELS sim
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/unit/aux_block_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/gps_receiver_test.cpp
  LIBS sim_yq)

vantrel_add_test(NAME sim_yq_threaded_tests LABELS sim THREADED
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/unit/usb_unit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/pacer_test.cpp
  LIBS sim_yq sim_usb)
