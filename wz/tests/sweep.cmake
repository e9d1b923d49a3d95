# The sweep plans and their arithmetic, the detectors over a step's frames,
# and the sweep engines on synthetic rows (their workers: also under TSan).
vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep/fft_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sweep/sweep_plan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sweep/video_detector_test.cpp
  LIBS wz)
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep/sweep_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sweep/split_real_transform_test.cpp
  LIBS wz)
# Sweeps through the exports against simulated units of every model, also
# units whose reference is off its nominal frequency.
vantrel_add_test(NAME wz_e2e_threaded_tests LABELS wz e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep/sweep_e2e_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sweep/reference_ratio_e2e_test.cpp
  LIBS wz sim_wz)
# The sweep command's words on every model, as the simulated unit reads them.
vantrel_add_test(NAME wz_e2e_threaded_tests LABELS wz e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep/sweep_command_test.cpp
  LIBS wz sim_wz)
