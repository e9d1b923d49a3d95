# The data formats: 14-bit unpacking against the simulated unit's packer, and
# the pair decoder (diagnostics, framing, overflow and calibration flags and
# their status, external triggers, time stamps) on pairs the simulator builds.
vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data/sample_unpack_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/data/pair_decoder_test.cpp
  LIBS wz instrument sim_wz)
