# The simulated zr units: aux block writer and run-program parser on their own,
# then whole units on the simulated USB bus (libusb threads: also under TSan).
vantrel_add_test(NAME sim_zr_tests LABELS sim
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/instrument/aux_block_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/instrument/instrument_test.cpp
  LIBS sim_zr platform_assert)

vantrel_add_test(NAME sim_zr_threaded_tests LABELS sim THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/instrument/usb_unit_test.cpp
  LIBS sim_zr sim_usb)
