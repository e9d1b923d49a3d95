# The settings records: model defaults, the checks and clamps of the
# configuration calls, the I/Q stages.
vantrel_add_test(NAME wz_tests LABELS wz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings/settings_test.cpp
  LIBS wz)
