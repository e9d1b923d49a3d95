# The USB access layer, the transport interface and the USB transport. The
# layer runs over the simulated bus (sim/usb) in place of libusb; the transport
# is driven end to end against the simulated instruments (sim/zr).
set(usb_dir ${CMAKE_CURRENT_SOURCE_DIR}/usb)

# The protocol operations against a scripted transport: no bus at all.
vantrel_add_test(NAME zr_transport_protocol_tests LABELS zr
  SOURCES ${usb_dir}/device_interface_test.cpp
  LIBS zr)

if(TARGET sim_zr)
  # Transfers completed by another thread's event handling, and the guarded
  # set of open units under concurrent opens.
  vantrel_add_test(NAME zr_usb_threaded_tests LABELS zr THREADED
    SOURCES ${usb_dir}/usb_threads_test.cpp
    LIBS zr_shared sim_usb sim_zr)

  vantrel_add_test(NAME zr_usb_tests LABELS zr
    SOURCES
      ${usb_dir}/bulk_transfer_test.cpp
      ${usb_dir}/usb_discovery_test.cpp
      ${usb_dir}/device_interface_usb_test.cpp
    LIBS zr sim_usb sim_zr)
endif()
