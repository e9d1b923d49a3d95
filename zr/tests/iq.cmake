# I/Q streaming: the ring buffer, the trigger reader, the host decimation, the
# engines against the simulated units, VITA-49 packets, and zrGetIQ end to end.
vantrel_add_test(NAME zr_iq_unit_tests LABELS zr THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_circular_buffer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/iq/aux_trigger_reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/iq/iq_work_ring_test.cpp
  LIBS zr)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_iq_engine_tests LABELS zr THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_usb_engine_test.cpp
    LIBS zr sim_usb sim_zr)
endif()

vantrel_add_test(NAME zr_iq_plan_tests LABELS zr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_plan_test.cpp
  LIBS zr)

vantrel_add_test(NAME zr_vita49_tests LABELS zr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/vita49_test.cpp
  LIBS zr)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_iq_net_engine_tests LABELS zr THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_network_engine_test.cpp
    LIBS zr sim_zr)
endif()

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_iq_e2e_tests LABELS zr e2e THREADED
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/iq_e2e_test.cpp
    LIBS zr sim_zr)
endif()
