vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES support/power_of_two_test.cpp
          support/cal_folder_test.cpp
          support/level_units_test.cpp
  LIBS kq)
