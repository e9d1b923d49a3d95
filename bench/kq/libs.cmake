set(BENCH_LIBS kq instrument)
