# The signal-processing pieces the kq engines share: the I/Q ring, the NCO
# tuner, the FFTs and windows, and video processing.
vantrel_add_test(NAME kq_tests LABELS kq
  SOURCES shared/nco_tuner_test.cpp shared/rbw_fft_test.cpp shared/video_proc_test.cpp
  LIBS kq platform_ipp_estimated_plans)

# The ring between a producer and a consumer thread.
vantrel_add_test(NAME kq_threaded_tests LABELS kq THREADED
  SOURCES shared/iq_sample_ring_test.cpp
  LIBS kq)
