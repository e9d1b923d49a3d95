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

# Not in the ThreadSanitizer tree, which builds no shared library.
if(TARGET kq_api)
  vantrel_add_test(NAME kq_api_library_tests LABELS kq
    SOURCES ${api_dir}/api_library_test.cpp ${api_dir}/c_client.c
    LIBS kq_api ${CMAKE_DL_LIBS})
  target_compile_definitions(kq_api_library_tests PRIVATE
    KQ_API_LIBRARY="$<TARGET_FILE:kq_api>" NM_PROGRAM="${CMAKE_NM}")
  target_include_directories(kq_api_library_tests PRIVATE ${PROJECT_SOURCE_DIR})
endif()

# Measurements of every built engine through the exports, and a client
# exiting with a unit open (threads: also under TSan).
vantrel_add_test(NAME kq_e2e_threaded_tests LABELS kq e2e THREADED
  SOURCES ${api_dir}/measure_e2e_test.cpp
          ${api_dir}/exit_with_units_open_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq)
