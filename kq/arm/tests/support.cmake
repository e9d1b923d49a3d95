# Fixtures the ARM build's tests share (tests/support/): the simulated units
# in this build's dialect, the link opened on them, and the calibrated engine
# surroundings. Test fragments link kq_arm_test_support.
add_library(kq_arm_test_support STATIC
  ${PROJECT_SOURCE_DIR}/kq/tests/calibration/cal_image_builder.cpp)
target_link_libraries(kq_arm_test_support PUBLIC kq_arm sim_kq GTest::gtest)
