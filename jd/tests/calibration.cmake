# The calibration record read from and written to the simulated JD20 through
# the exports (threaded: the simulator's device thread), and the record file.
vantrel_add_test(NAME jd_e2e_threaded_tests LABELS jd e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration/calibration_record_test.cpp
  LIBS jd sim_jd)

vantrel_add_test(NAME jd_tests LABELS jd
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration/calibration_file_test.cpp
  LIBS jd)
