# The signal-processing pieces the kq engines share: the NCO tuner, the FFTs
# and windows, and video processing.
vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES shared/nco_tuner_test.cpp shared/rbw_fft_test.cpp shared/video_proc_test.cpp
  LIBS kq platform_ipp_estimated_plans)
