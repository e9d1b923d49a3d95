# The real-time acquisition's plan and the shape of its engine's work.
vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime/realtime_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/realtime/realtime_geometry_test.cpp
  LIBS wz)

# The engine on a synthetic tone stream, and its sample ring.
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime/realtime_sample_ring_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/realtime/realtime_engine_test.cpp
  LIBS wz)
# Real-time frames from devices opened against simulated units.
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime/realtime_device_test.cpp
  LIBS wz sim_wz)
