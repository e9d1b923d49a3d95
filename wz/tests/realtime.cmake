# The real-time acquisition's plan and the shape of its engine's work.
vantrel_add_test(NAME wz_realtime_tests LABELS wz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime/realtime_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/realtime/realtime_geometry_test.cpp
  LIBS wz)
