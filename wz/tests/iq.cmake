# The I/Q engines on synthetic transfers: the fast filters, the filtered
# engine's levels, triggers, times and losses.
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iq/fast_fir_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/iq/iq_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/iq/direct_iq_engine_test.cpp
  LIBS wz)
