# main() comes from benchmark_main: no source here defines one. The output
# benchmark drives a simulated generator on the fake USB bus.
set(BENCH_LIBS qra instrument sim_qra sim_usb)
