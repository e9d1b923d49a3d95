# The device object on simulated units (set-ups, fetch statuses, IF output,
# timebase, self test) with engines of the test's own making.
set(device_dir ${CMAKE_CURRENT_LIST_DIR}/device)

vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES ${device_dir}/device_modes_test.cpp
          ${device_dir}/device_hardware_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq)
