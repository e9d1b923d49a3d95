vantrel_add_test(NAME kq_settings_tests LABELS kq
  SOURCES settings/settings_test.cpp
  LIBS kq)
