# Calibration images, cache files and calibration lookups. The fixture images
# come from the simulated instrument (sim/zr), which is written independently
# of the library's layouts.
if(TARGET sim_zr)
  file(GLOB zr_cal_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/calibration/*.cpp)
  vantrel_add_test(NAME zr_tests LABELS zr
    SOURCES ${zr_cal_test_sources}
    LIBS zr sim_zr)
endif()
