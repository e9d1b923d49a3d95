# main() comes from benchmark_main: no source here defines one.
set(BENCH_LIBS kq instrument benchmark::benchmark_main)
