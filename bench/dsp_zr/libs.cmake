set(BENCH_LIBS dsp)
