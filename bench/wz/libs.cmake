# main() comes from benchmark_main: no source here defines one. The simulated
# unit's pair builder makes the input; it runs outside the timed loop.
set(BENCH_LIBS wz instrument sim_wz)
