# VOLK supplies the reference kernels the vector primitives are measured
# against; without it (libvolk2-dev) bench_dsp is not built.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VOLK QUIET IMPORTED_TARGET GLOBAL volk)
endif()
set(BENCH_LIBS dsp PkgConfig::VOLK)
