# The settings records: model defaults, the checks and clamps of the
# configuration calls, the I/Q stages; and the engines' binary semaphore.
vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings/settings_test.cpp
  LIBS wz)

vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings/semaphore_test.cpp
  LIBS wz)
