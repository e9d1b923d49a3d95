# main() comes from benchmark_main: no source here defines one.
set(BENCH_LIBS zr sim_zr sim_usb benchmark::benchmark_main)
