# The ARM device: the sweep-engine choice as tables, the flash-only
# calibration load, and the device on simulated units in this build's dialect
# with engines of the test's own making.
set(arm_device_dir ${CMAKE_CURRENT_LIST_DIR}/device)

vantrel_add_test(NAME kqarm_tests LABELS kqarm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engines/sweep_plan_test.cpp
          ${arm_device_dir}/flash_calibration_test.cpp
          ${arm_device_dir}/device_test.cpp
  LIBS kq_arm_api kq_arm_test_support)
