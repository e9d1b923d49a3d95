# The status texts, and the shipped shared library as a client loads it: its
# exports and nothing else, its header compiled as C. The "not open" text asks
# the USB layer what its latest walk met: the simulated bus stands in for
# libusb.
set(api_dir ${CMAKE_CURRENT_LIST_DIR}/api)

vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${api_dir}/status_test.cpp ${api_dir}/convert_test.cpp
  LIBS wz instrument sim_usb)

# Open, close, preset, the queries and the acquisition gate through the
# exports against simulated units, and a client exiting with a unit open (the
# interface thread: also under TSan).
vantrel_add_test(NAME wz_e2e_threaded_tests LABELS wz e2e THREADED
  SOURCES ${api_dir}/open_close_test.cpp
          ${api_dir}/exports_test.cpp
          ${api_dir}/fetch_abort_test.cpp
          ${api_dir}/exit_with_units_open_test.cpp
  LIBS wz sim_wz)

vantrel_add_api_library_test(wz LABELS wz)

# The maintenance exports: what reaches the simulated unit's flash.
vantrel_add_test(NAME wz_e2e_threaded_tests LABELS wz e2e THREADED
  SOURCES ${api_dir}/maintenance_test.cpp
  LIBS wz sim_wz)

# The tracking-generator exports with a simulated accessory on the FTDI bus.
vantrel_add_test(NAME wz_e2e_tests LABELS wz e2e
  SOURCES ${api_dir}/tg_exports_test.cpp
  LIBS wz sim_wz sim_tg)
