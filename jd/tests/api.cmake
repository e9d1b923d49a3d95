# Opening and closing through the exports, a client exiting with a device
# open, and the exports' frame, against the simulated JD20 on a
# pseudo-terminal. The device thread of the simulator makes these threaded.
vantrel_add_test(NAME jd_e2e_threaded_tests LABELS jd e2e THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/api/open_close_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/api/exit_with_units_open_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/api/export_frame_test.cpp
  LIBS jd sim_jd)

# The deliverable as a client loads it.
vantrel_add_test(NAME jd_shared_library_tests LABELS jd
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/api/shared_library_test.cpp ${CMAKE_CURRENT_LIST_DIR}/api/jd_api_c_check.c
  LIBS ${CMAKE_DL_LIBS})
if(TARGET jd_shared_library_tests)
  target_include_directories(jd_shared_library_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(jd_shared_library_tests PRIVATE
    JD_API_LIBRARY_PATH="$<TARGET_FILE:jd_api>")
  add_dependencies(jd_shared_library_tests jd_api)
  if(TARGET zr_api)
    target_compile_definitions(jd_shared_library_tests PRIVATE ZR_API_LIBRARY_PATH="$<TARGET_FILE:zr_api>")
    add_dependencies(jd_shared_library_tests zr_api)
  endif()
endif()
