# The calibration store over the analyzer link needs the simulated analyzer.
if(TARGET sim_kq)
  vantrel_add_test(NAME kq_tests LABELS kq
    SOURCES calibration/cal_image_builder.cpp
            calibration/store_over_link_test.cpp
    LIBS kq sim_kq)
endif()
