# I/Q streaming through the exports against simulated units: the tone the
# unit is fed comes out at its offset, packet times, triggers on burst
# onsets, the raw stream's refusal.
vantrel_add_test(NAME wz_e2e_threaded_tests LABELS wz e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/api/iq_stream_test.cpp
  LIBS wz sim_wz)
