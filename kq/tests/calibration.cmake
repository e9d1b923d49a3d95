vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES calibration/cal_image_builder.cpp
          calibration/calibration_store_test.cpp
          calibration/corrections10_test.cpp
          calibration/corrections30_test.cpp
          calibration/erased_entries_test.cpp
  LIBS kq)
