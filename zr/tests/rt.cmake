# Real-time plans, the persistence accumulator and the real-time engines, and
# the narrow-span sweep. The engines run against the simulated instrument
# (sim/zr) over the simulated bus (sim/usb).
set(rt_dir ${CMAKE_CURRENT_SOURCE_DIR}/rt)

# Density and persistence images, the slot hand-over and the pixel rows.
vantrel_add_test(NAME zr_rt_image_tests LABELS zr THREADED
  SOURCES ${rt_dir}/persistence_accumulator_test.cpp
  LIBS zr_shared)

if(TARGET sim_zr)
  vantrel_add_test(NAME zr_rt_plan_tests LABELS zr
    SOURCES ${rt_dir}/realtime_plan_test.cpp
    LIBS zr zr_shared sim_zr sim_usb)

  vantrel_add_test(NAME zr_rt_engine_tests LABELS zr THREADED
    SOURCES ${rt_dir}/realtime_hw_test.cpp ${rt_dir}/realtime_sw_test.cpp ${rt_dir}/sweep_narrow_test.cpp
    LIBS zr zr_shared sim_zr sim_usb)
endif()
