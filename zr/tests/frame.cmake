# The zr library frame: command encoder, utilities, settings, error log and the
# exported interface's checks (against the static library), and the shipped
# shared library's export list.
set(frame_dir ${CMAKE_CURRENT_SOURCE_DIR}/frame)
# The open exports reach the USB layer of zr_shared; the simulated bus stands
# in for libusb, after the archive that needs it.

vantrel_add_test(NAME zr_frame_tests LABELS zr
  SOURCES
    ${frame_dir}/command_list_test.cpp
    ${frame_dir}/exports_test.cpp
    ${frame_dir}/logger_test.cpp
    ${frame_dir}/settings_test.cpp
    ${frame_dir}/utilities_test.cpp
  LIBS zr zr_shared sim_usb)

# Open and close from several threads at once: the device table's lock.
vantrel_add_test(NAME zr_frame_table_tests LABELS zr THREADED
  SOURCES ${frame_dir}/device_table_test.cpp
  LIBS zr zr_shared sim_usb)

# Not in the ThreadSanitizer tree, which builds no shared library.
if(TARGET zr_api)
  vantrel_add_test(NAME zr_api_library_tests LABELS zr
    SOURCES ${frame_dir}/api_library_test.cpp ${frame_dir}/c_client.c
    LIBS zr_api ${CMAKE_DL_LIBS})
  target_compile_definitions(zr_api_library_tests PRIVATE
    ZR_API_LIBRARY="$<TARGET_FILE:zr_api>" NM_PROGRAM="${CMAKE_NM}")
  target_include_directories(zr_api_library_tests PRIVATE ${PROJECT_SOURCE_DIR})
endif()
