set(BENCH_LIBS zr sim_zr sim_usb)
