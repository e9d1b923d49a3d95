# main() comes from benchmark_main: no source here defines one.
set(BENCH_LIBS qra benchmark::benchmark_main)
