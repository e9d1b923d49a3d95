# I/Q streaming: the plans, the engines against the simulated units, zrGetIQ
# end to end and the I/Q sweep list.
if(TARGET sim_zr)
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_usb_engine_test.cpp
    LIBS zr sim_usb sim_zr)
endif()

vantrel_add_test(NAME zr_tests LABELS zr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_plan_test.cpp
  LIBS zr)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_network_engine_test.cpp
    LIBS zr sim_zr)
endif()

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_e2e_threaded_tests LABELS zr e2e THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_e2e_test.cpp
    LIBS zr sim_zr)
endif()

if(TARGET sim_zr)
  # The I/Q sweep list, which no configuration reaches, run directly on a
  # transport to a simulated unit.
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_sweep_list_test.cpp
    LIBS zr instrument sim_zr sim_usb)
endif()
