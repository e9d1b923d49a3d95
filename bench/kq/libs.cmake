# main() comes from benchmark_main: no source here defines one.
set(BENCH_LIBS kq zr_shared benchmark::benchmark_main)
