vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES settings/settings_test.cpp
  LIBS kq)
