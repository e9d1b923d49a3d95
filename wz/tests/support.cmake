# The wz helpers: the engines' binary semaphore.
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/support/semaphore_test.cpp
  LIBS wz)
