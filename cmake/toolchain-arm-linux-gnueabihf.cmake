# Cross build for 32-bit hard-float ARM Linux boards with Debian's
# arm-linux-gnueabihf compiler, against a sysroot of Debian's armhf packages
# (scripts/arm-sysroot.sh makes it; scripts/arm-build.sh passes it in
# VANTREL_ARM_SYSROOT). Test programs run under qemu-arm with that sysroot.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

if(NOT VANTREL_ARM_SYSROOT)
  message(FATAL_ERROR "VANTREL_ARM_SYSROOT names no sysroot (see scripts/arm-sysroot.sh)")
endif()
set(CMAKE_SYSROOT ${VANTREL_ARM_SYSROOT})
# The compiler checks (try_compile) read this file again in a project of
# their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_ARM_SYSROOT)

# ARMv7-A with NEON and VFPv3, floats passed in FPU registers: every ARMv7
# board with NEON runs it (Cortex-A7, A8, A9, A15, A53 in 32-bit mode).
# VFPv4 would add fused multiply-add, which the compiler then uses on its own,
# so products and sums would round once where the scalar code rounds twice.
# kq/arm/README.md tells more.
set(VANTREL_ARM_FLAGS "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT ${VANTREL_ARM_FLAGS})
set(CMAKE_CXX_FLAGS_INIT ${VANTREL_ARM_FLAGS})

# g++ puts float arithmetic on NEON only under -funsafe-math-optimizations,
# because NEON treats denormals (below 1.2e-38) as zero. The parts of that
# option that would change results beyond that are taken back: operations
# keep their order (sums are not split into partial sums), a division stays a
# division, and zeros keep their sign. So element-wise loops run four floats
# at a time, and their results differ from the scalar code's only where a
# value lies below 1.2e-38. The option is for compiling only (the project
# adds VANTREL_ARM_COMPILE_OPTIONS to every compile line): on a link line g++
# adds a start-up file that sets flush-to-zero for the whole process when the
# library or program loads, scalar and double arithmetic included, in every
# client that loads the library.
set(VANTREL_ARM_COMPILE_OPTIONS -funsafe-math-optimizations -fno-associative-math -fno-reciprocal-math -fsigned-zeros)

# Libraries, headers and CMake packages come from the sysroot only; programs
# (pkg-config, the code generators) from this machine.
set(CMAKE_FIND_ROOT_PATH ${VANTREL_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${VANTREL_ARM_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    "${VANTREL_ARM_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${VANTREL_ARM_SYSROOT}/usr/share/pkgconfig")

# The linker follows the libraries' own dependencies (GTK's) inside the
# sysroot, and test programs (gtest_discover_tests among them) run under
# qemu-arm, whose prefix makes the sysroot's loader and libraries theirs.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${VANTREL_ARM_SYSROOT}/lib/arm-linux-gnueabihf:${VANTREL_ARM_SYSROOT}/usr/lib/arm-linux-gnueabihf")
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${CMAKE_EXE_LINKER_FLAGS_INIT})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${VANTREL_ARM_SYSROOT})
