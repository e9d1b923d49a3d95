# Real-time plans and the real-time engines. The engines run against the
# simulated instrument (sim/zr) over the simulated bus (sim/usb).
set(realtime_dir ${CMAKE_CURRENT_LIST_DIR}/realtime)

if(TARGET sim_zr)
  # The plans' tables: no unit, no threads.
  vantrel_add_test(NAME zr_tests LABELS zr
    SOURCES ${realtime_dir}/realtime_plan_test.cpp
    LIBS zr instrument sim_zr sim_usb)

  # The engines on a bare transport.
  vantrel_add_test(NAME zr_threaded_tests LABELS zr THREADED
    SOURCES
      ${realtime_dir}/hw_realtime_test.cpp
      ${realtime_dir}/sw_realtime_test.cpp
    LIBS zr instrument sim_zr sim_usb)
endif()
