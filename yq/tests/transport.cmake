# Command packets: the words of every builder, packet fill and the per-packet
# data and aux counts the reading side sizes its transfers from.
vantrel_add_test(NAME yq_tests LABELS yq
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport/command_list_test.cpp
  LIBS yq)

# The USB device interface against the simulated YQ70 (sim/yq): discovery and
# vendor requests, the connect sequence with its calibration cache, the slots
# and the sticky transfer status, flash pages and the flash image writer. The
# transfers complete on libusb threads: also under TSan.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_threaded_tests LABELS yq THREADED
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/transport/usb_discovery_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/transport/device_connect_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/transport/transfer_status_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
