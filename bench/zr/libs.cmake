# main() comes from benchmark_main: no source here defines one.
# The simulated bus links after the instrument library, whose transport calls it.
set(BENCH_LIBS zr instrument sim_zr sim_usb benchmark::benchmark_main)
