# Front-end words of both model families and the LO step grid, read back
# through the simulated instrument's independent LO decoder (sim/zr).
if(TARGET sim_zr)
  file(GLOB zr_frontend_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/frontend/*.cpp)
  vantrel_add_test(NAME zr_tests LABELS zr
    SOURCES ${zr_frontend_test_sources}
    LIBS zr sim_zr)
endif()
