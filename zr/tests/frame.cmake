# The zr library frame: command encoder, utilities, settings, error log and the
# exported interface's checks (against the static library), and the shipped
# shared library's export list.
set(frame_dir ${CMAKE_CURRENT_SOURCE_DIR}/frame)

vantrel_add_test(NAME zr_frame_tests LABELS zr
  SOURCES
    ${frame_dir}/command_list_test.cpp
    ${frame_dir}/exports_test.cpp
    ${frame_dir}/logger_test.cpp
    ${frame_dir}/settings_test.cpp
    ${frame_dir}/utilities_test.cpp
  LIBS zr)
