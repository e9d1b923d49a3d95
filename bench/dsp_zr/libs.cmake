set(BENCH_LIBS dsp dsp_zr)
