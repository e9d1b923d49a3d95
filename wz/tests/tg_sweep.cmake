# The tracking-generator sweep: its grid, and its engine against a simulated
# accessory with synthetic captures (the worker: also under TSan).
set(tg_sweep_dir ${CMAKE_CURRENT_LIST_DIR}/tg_sweep)

vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${tg_sweep_dir}/tg_sweep_plan_test.cpp
  LIBS wz)
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${tg_sweep_dir}/tg_sweep_engine_test.cpp
  LIBS wz instrument platform_ftd2xx sim_tg)
# Tracking-generator sweeps on devices opened against simulated units, the
# accessory's tone reaching them through a simulated device under test.
vantrel_add_test(NAME wz_threaded_tests LABELS wz THREADED
  SOURCES ${tg_sweep_dir}/tg_device_test.cpp
  LIBS wz sim_wz sim_tg)
