# The calibration image (layout, checksum, dates, exports), its cache file in
# the data folder and the corrections computed from it. Fixture images come
# from the simulated unit's builder, which writes every field at its byte
# offset independently of the library.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_tests LABELS yq
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration/yq70_cal_data_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/calibration/corrections_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/calibration/corrections_if_filter_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_exports_c_check.c
            ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_cache_test.cpp
    LIBS yq sim_yq)
endif()

