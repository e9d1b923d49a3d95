# The ARM build's single-precision signal processing: the vector primitives,
# the FFT, the tuner and the video processor (checked against the kq one).
vantrel_add_test(NAME kqarm_tests LABELS kqarm
  SOURCES shared/vt_ipps_test.cpp shared/rbw_fft_test.cpp shared/nco_tuner_test.cpp shared/video_proc_test.cpp
  LIBS kq_arm)
