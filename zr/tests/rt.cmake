# Real-time plans, the persistence accumulator and the real-time engines, and
# the narrow-span sweep. The engines run against the simulated instrument
# (sim/zr) over the simulated bus (sim/usb).
set(rt_dir ${CMAKE_CURRENT_SOURCE_DIR}/rt)

if(TARGET sim_zr)
  # The plans' tables: no unit, no threads.
  vantrel_add_test(NAME zr_rt_plan_tests LABELS zr
    SOURCES ${rt_dir}/realtime_plan_test.cpp
    LIBS zr zr_shared sim_zr sim_usb)

  # Density and persistence images with their slot hand-over, the pixel rows,
  # the engines and the narrow sweep, on a bare transport and on a ZrDevice.
  vantrel_add_test(NAME zr_rt_tests LABELS zr THREADED
    SOURCES
      ${rt_dir}/persistence_accumulator_test.cpp
      ${rt_dir}/realtime_hw_test.cpp
      ${rt_dir}/realtime_sw_test.cpp
      ${rt_dir}/sweep_narrow_test.cpp
      ${rt_dir}/device_engines_test.cpp
    LIBS zr zr_shared sim_zr sim_usb)
endif()
