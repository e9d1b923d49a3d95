# The status texts, the exports against simulated units, and the shipped
# shared library as a client loads it.
set(api_dir ${CMAKE_CURRENT_LIST_DIR}/api)

vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES ${api_dir}/status_test.cpp
  LIBS kq)

vantrel_add_test(NAME kq_e2e_tests LABELS kq e2e
  SOURCES ${api_dir}/open_test.cpp
          ${api_dir}/exports_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq)

vantrel_add_api_library_test(kq LABELS kq)

# Measurements of every built engine through the exports, a fetch ended by
# an abort or close from another thread, and a client exiting with a unit
# open (threads: also under TSan).
vantrel_add_test(NAME kq_e2e_threaded_tests LABELS kq e2e THREADED
  SOURCES ${api_dir}/measure_e2e_test.cpp
          ${api_dir}/abort_fetch_test.cpp
          ${api_dir}/exit_with_units_open_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq)
