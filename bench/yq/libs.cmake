# main() comes from benchmark_main: no source here defines one.
set(BENCH_LIBS yq sim_yq sim_usb benchmark::benchmark_main)
