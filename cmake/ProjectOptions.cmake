# Compiler flags shared by every target of the project.

option(VANTREL_WERROR "Treat compiler warnings as errors" OFF)
set(VANTREL_SANITIZE "" CACHE STRING
    "Sanitizers to build with: empty, 'address,undefined' or 'thread'")
option(VANTREL_FUZZ
  "Also build the fuzz targets as libFuzzer executables (clang, in the AddressSanitizer tree)"
  OFF)
set(VANTREL_FUZZ_SECONDS 5 CACHE STRING "How long the test of each fuzz target fuzzes, in seconds")
set(VANTREL_COMPONENTS "" CACHE STRING
    "Semicolon-separated components to build (empty: all)")
# A test still running after this many seconds has hung. Trees that run the
# code many times slower than the optimised build (ThreadSanitizer, an
# emulated ARM) raise it, so that a loaded machine does not fail a sound test.
set(VANTREL_TEST_TIMEOUT 120 CACHE STRING "Seconds a test may run before CTest stops it")
# How long each family's soak test runs (sim/soak/soak_run.h): a minute in
# the AddressSanitizer tree, where CI runs the soaks beside the other tests;
# a few seconds elsewhere, enough to take every path once. The memory verdict
# compares the floors of the first and last quarters of the cycles, and a
# unit keeps the engines its modes built until it closes: in half a minute on
# a loaded machine a quarter was three cycles, and three cycles in modes with
# large buffers read as growth. scripts/soak-long.sh runs them for any length.
if(VANTREL_SANITIZE MATCHES "address")
  set(_soak_seconds 60)
else()
  set(_soak_seconds 5)
endif()
set(VANTREL_SOAK_SECONDS ${_soak_seconds} CACHE STRING "How long each family's soak test runs, in seconds")
set(VANTREL_TEST_LABELS "" CACHE STRING
    "Semicolon-separated labels: only tests carrying one of them are built (empty: all)")

# Off: the shipped libraries and kqpanel alone, to build and install them
# without GoogleTest, Google Benchmark or the simulated instruments.
option(BUILD_TESTING
  "Build the tests, the simulated instruments, the benchmarks and the examples" ON)

# On: sources compile in batches, one translation unit a batch, so that the
# headers they share are parsed and their templates instantiated once a batch
# rather than once a source (parsing is most of a source's compile time).
# An executable's batches hold eight of its sources (tests, benchmarks,
# examples, fuzz targets); a static library's batch is one of its folders,
# so that an executable still links only the folders it uses. The dsp and
# platform layers stay one object a source: their loops are tuned per source.
# Every source takes part, so file-scope names (anonymous namespace, static)
# stay unique within a target.
# Off: the AVX-512 builds of the hand-written kernels are left out and their
# dispatch never picks them, so that a machine with AVX-512 measures what a
# host with AVX2 alone runs (most users' hosts). The benchmarks then hold
# VOLK's reference kernels to the same instruction sets.
option(VANTREL_AVX512 "Build and dispatch the AVX-512 kernels" ON)
if(NOT VANTREL_AVX512)
  add_compile_definitions(VANTREL_NO_AVX512)
endif()

option(VANTREL_UNITY_BUILD "Compile sources in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

add_compile_options(-Wall -Wextra)
# The cross toolchain's math options, kept off the link lines (see there).
add_compile_options(${VANTREL_ARM_COMPILE_OPTIONS})
if(VANTREL_WERROR)
  add_compile_options(-Werror)
endif()

# Every library hides its internals; the public headers mark what is exported and
# a version script per shared library keeps the export list exact.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(VANTREL_SANITIZE)
  set(_san -fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san})
  add_link_options(${_san})
  # The instrumentation hides from g++'s flow analysis what it knows of values
  # in the standard library's templates (that a std::function inside <regex> is
  # initialised before it is moved, that a vector's size is never below 1 where
  # it shrinks by 1): its maybe-uninitialised and overflow warnings in such
  # trees are about those templates, and the release tree still checks ours.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized -Wno-stringop-overflow)
  endif()
endif()

if(VANTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VANTREL_SANITIZE MATCHES "address")
    message(FATAL_ERROR "VANTREL_FUZZ needs clang (libFuzzer) and VANTREL_SANITIZE=address,undefined")
  endif()
  # libFuzzer's coverage feedback (a counter on every edge, a call on every
  # comparison) for the code the fuzz targets feed: the libraries, so that the
  # fuzz targets share the libraries the tests link (one tree instead of two),
  # and the targets' own sources. Only the fuzz executables link libFuzzer's
  # driver (vantrel_add_fuzz_target); in the tests the hooks the feedback
  # calls are the sanitizer runtime's empty ones. Test code and the numeric
  # kernels go without (VANTREL_UNWATCHED_FOLDERS): watching them tells the
  # fuzzer nothing, and the calls took a fifth of the tests' time.
  set(VANTREL_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
  add_compile_options(${VANTREL_FUZZ_COVERAGE})
endif()

# Environment for every test: a sanitizer report ends the test with a failure.
# The C library's allocator backs its heap with transparent huge pages: a test
# sets up units whose buffers total hundreds of megabytes, and mapping them a
# 4 KiB page at a time took about 40 % of the optimised tree's test time
# (page faults and TLB misses, dearer still on a virtual machine). The
# sanitizers' own allocators ignore the setting.
set(VANTREL_TEST_ENVIRONMENT
    "ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:halt_on_error=1:strict_string_checks=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
    "GLIBC_TUNABLES=glibc.malloc.hugetlb=1")

# Test-side executables (tests, benchmarks, fuzz targets) link with lld when
# the machine has it: about three times less time than the system linker on
# their large, instrumented executables, about sixty of them a tree.
# The shipped libraries and kqpanel keep the system linker (a sanitized test
# that loaded an lld-linked shipped library crashed in the loader's
# relocation). Never required; the cross build keeps its toolchain's linker.
set(VANTREL_TEST_LINK_OPTIONS "")
find_program(VANTREL_LLD ld.lld)
if(VANTREL_LLD AND NOT CMAKE_CROSSCOMPILING)
  set(VANTREL_TEST_LINK_OPTIONS -fuse-ld=lld)
endif()

# ccache, when the machine has it, makes a rebuild of an unchanged source (a
# fresh tree, another build kind's twin, a second work tree) a cache read.
# Never required.
find_program(VANTREL_CCACHE ccache)
if(VANTREL_CCACHE)
  # Paths below the source folder are hashed relative to it, and the build
  # folder not at all (debug information names it, so a hit from another
  # clone keeps that clone's folder there), so that a clone in another folder
  # reads what this one wrote.
  set(_ccache ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${VANTREL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache})
endif()
