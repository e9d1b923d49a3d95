set(BENCH_LIBS yq sim_yq sim_usb)
