# Helpers that keep every component's CMakeLists short and alike.

# Folders that hold only what tests need (the simulated instruments, tests,
# fuzz targets, benchmarks, examples): left out when BUILD_TESTING is off.
set(VANTREL_TEST_ONLY_FOLDERS sim tests fuzz bench examples)

# Folders compiled without the fuzz targets' coverage feedback
# (VANTREL_FUZZ_COVERAGE): the fuzz targets never run test code, and the
# branches of dsp's kernels follow lengths, not the input being fuzzed.
# Test executables declared elsewhere go without it too (vantrel_add_test).
set(VANTREL_UNWATCHED_FOLDERS sim tests bench examples dsp)

# Leaves the fuzz coverage feedback out of a target's compile options.
function(vantrel_leave_unwatched target)
  if(VANTREL_FUZZ_COVERAGE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM options ${VANTREL_FUZZ_COVERAGE})
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# Adds the listed component folders that exist. At the top level,
# VANTREL_COMPONENTS (when set) selects among them.
function(vantrel_add_components)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      continue()
    endif()
    if(NOT BUILD_TESTING AND dir IN_LIST VANTREL_TEST_ONLY_FOLDERS)
      continue()
    endif()
    if(VANTREL_COMPONENTS AND CMAKE_CURRENT_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR
       AND NOT dir IN_LIST VANTREL_COMPONENTS)
      continue()
    endif()
    if(VANTREL_FUZZ_COVERAGE AND dir IN_LIST VANTREL_UNWATCHED_FOLDERS)
      vantrel_add_subdirectory_without(${dir} ${VANTREL_FUZZ_COVERAGE})
    else()
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds folder `dir` without `option` among the compile options it inherits
# (a folder takes its parent's options as they stand when it is added).
function(vantrel_add_subdirectory_without dir option)
  get_directory_property(inherited COMPILE_OPTIONS)
  set(reduced ${inherited})
  list(REMOVE_ITEM reduced ${option})
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${reduced}")
  add_subdirectory(${dir})
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${inherited}")
endfunction()

# True in the ThreadSanitizer build, where only tests marked THREADED are built.
if(VANTREL_SANITIZE MATCHES "thread")
  set(VANTREL_THREADED_ONLY ON)
else()
  set(VANTREL_THREADED_ONLY OFF)
endif()
add_custom_target(threaded_tests)
# Every test executable and what it loads: the sanitizer trees build this
# rather than everything (no benchmarks or examples there).
add_custom_target(all_tests)

# One precompiled header for every test executable of a tree: GoogleTest and
# the standard headers most tests include are parsed once, not once per test
# source (about a quarter of a test source's compile time). It is made by an
# executable with no tests, so that it is compiled exactly as a test is (a
# header precompiled for a library differs in position-independent code). The
# C sources of tests (checks that the public headers are C) take no part in it.
# Every test compiles with -pthread, as the header does: some libraries' flags
# (GTK's) add it, and a header precompiled without it is refused there.
#
# Test code checks results rather than computing them at speed: optimised
# trees compile it at -O1 (about a quarter faster than at -O2), and the
# sanitizer trees at -O0 (clang with a sanitizer spends more than half of a
# test source's time optimising instrumented code; -O0 compiles it in less
# than half the time, and the tests' own loops are short). The libraries and
# simulated instruments the tests link keep the tree's own level.
# In the optimised trees test code also goes without debug information: g++
# spent about 3 % of the tree's build on its line tables, a failed check
# names its own file and line, and the libraries and simulated instruments
# keep theirs for backtraces. clang's sanitizer trees keep them: there they
# cost nothing measurable, and a sanitizer report in a test's own code then
# still names its line.
set(VANTREL_TEST_COMPILE_OPTIONS -pthread)
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  list(APPEND VANTREL_TEST_COMPILE_OPTIONS -O1 -g0)
elseif(VANTREL_SANITIZE)
  list(APPEND VANTREL_TEST_COMPILE_OPTIONS -O0)
endif()
# Under an emulator a test cannot start its own executable again (the machine
# hands ARM programs to no emulator): death tests there fork instead.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(APPEND VANTREL_TEST_COMPILE_OPTIONS -DVANTREL_TESTS_UNDER_EMULATOR=1)
endif()
if(BUILD_TESTING)
  add_executable(vantrel_test_pch ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  target_link_libraries(vantrel_test_pch PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_options(vantrel_test_pch PRIVATE ${VANTREL_TEST_COMPILE_OPTIONS})
  vantrel_leave_unwatched(vantrel_test_pch)
  target_precompile_headers(vantrel_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <complex> <cstdint>
    <cstring> <functional> <limits> <memory> <numbers> <string> <thread> <vector>)
endif()

# VANTREL_TEST_LABELS, when set, keeps only the tests that carry one of those
# labels: the ARM tree builds and runs the ARM deliverables' tests alone.
function(vantrel_test_selected out)
  set(selected TRUE)
  if(VANTREL_TEST_LABELS)
    set(selected FALSE)
    foreach(label IN LISTS ARGN)
      if(label IN_LIST VANTREL_TEST_LABELS)
        set(selected TRUE)
      endif()
    endforeach()
  endif()
  set(${out} ${selected} PARENT_SCOPE)
endfunction()

# Test-side executables that link a device library link the simulated bus as
# well, after the instrument library whose transport calls it: a library
# links one batch a folder (vantrel_apply_unity_batches), so a test of one
# piece may pull in the USB code that shares its folder. Nothing is linked
# from the bus that the executable does not call.
set(VANTREL_DEVICE_LIBRARIES instrument zr yq wz qra kq kq_layers kq_arm kq_arm_api jd panel)
function(vantrel_link_simulated_bus target)
  foreach(lib IN LISTS ARGN)
    if(lib IN_LIST VANTREL_DEVICE_LIBRARIES AND TARGET sim_usb)
      target_link_libraries(${target} PRIVATE instrument sim_usb)
      return()
    endif()
  endforeach()
endfunction()

# vantrel_add_test(NAME exe LABELS l1 [l2...] SOURCES ... [LIBS ...] [THREADED])
# Builds one GoogleTest executable and registers each of its tests with CTest
# as a process of its own (the libraries keep process-wide state). THREADED
# tests also run in the ThreadSanitizer build (label "threaded").
# Declarations in one folder may share a NAME: their sources and libraries
# build into one executable (one link instead of several, and fuller batches),
# so they must agree on LABELS and THREADED.
function(vantrel_add_test)
  cmake_parse_arguments(T "THREADED" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING OR (VANTREL_THREADED_ONLY AND NOT T_THREADED))
    return()
  endif()
  vantrel_test_selected(selected ${T_LABELS})
  set(kind "${T_LABELS}|${T_THREADED}")
  if(TARGET ${T_NAME})
    vantrel_add_to_test(${T_NAME} "${kind}" ${selected} "${T_SOURCES}" "${T_LIBS}")
    return()
  endif()
  # A test left out by label stays a target (its fragment may still set its
  # properties), but nothing builds or runs it.
  if(NOT selected)
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES VANTREL_TEST_KIND "${kind}")
    return()
  endif()
  add_executable(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES VANTREL_TEST_KIND "${kind}")
  vantrel_add_to_test(${T_NAME} "${kind}" ${selected} "${T_SOURCES}" "${T_LIBS}")
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_link_options(${T_NAME} PRIVATE ${VANTREL_TEST_LINK_OPTIONS})
  vantrel_leave_unwatched(${T_NAME})
  target_compile_options(${T_NAME} PRIVATE ${VANTREL_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${T_NAME} REUSE_FROM vantrel_test_pch)
  # Each test runs in a process of its own and would measure every FFT length
  # it plans again (seconds for long ones); tests estimate their plans instead,
  # single precision (platform/ne10/fftw_plan_cache_test_hooks.h) and double
  # (platform_on_dsp/ipp/double_plans_test_hooks.h).
  foreach(hook platform_ne10_estimated_plans platform_ipp_estimated_plans)
    if(TARGET ${hook})
      target_link_libraries(${T_NAME} PRIVATE ${hook})
    endif()
  endforeach()
  set(labels ${T_LABELS})
  add_dependencies(all_tests ${T_NAME})
  if(T_THREADED)
    list(APPEND labels threaded)
    add_dependencies(threaded_tests ${T_NAME})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${VANTREL_TEST_TIMEOUT})
  # gtest_discover_tests flattens list-valued properties (only the first label
  # and the first environment entry would survive).
  vantrel_set_discovered_tests_properties(${T_NAME} properties
    "LABELS \"${labels}\" ENVIRONMENT \"${VANTREL_TEST_ENVIRONMENT}\"")
endfunction()

# The tests of the test executable `exe` never run beside another test that
# holds the CTest resource `lock`: tests that bind one fixed port, say.
function(vantrel_test_resource_lock exe lock)
  vantrel_set_discovered_tests_properties(${exe} lock "RESOURCE_LOCK ${lock}")
endfunction()

# Sets `properties` (CTest property names and values, as one string) on every
# test of the executable `exe`. The tests are discovered only when CTest runs,
# so a file (<exe>_<what>.cmake) that CTest reads after the discovered list
# sets them.
function(vantrel_set_discovered_tests_properties exe what properties)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_${what}.cmake)
  file(WRITE ${file}
       "if(${exe}_TESTS)\n"
       "  set_tests_properties(\${${exe}_TESTS} PROPERTIES ${properties})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# Adds one declaration's sources and libraries to the test executable `exe`,
# declared before with the same `kind` (labels and THREADED) in this folder.
function(vantrel_add_to_test exe kind selected sources libs)
  get_target_property(declared ${exe} VANTREL_TEST_KIND)
  get_target_property(folder ${exe} SOURCE_DIR)
  if(NOT declared STREQUAL kind OR NOT folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "test executable ${exe} is declared again with other labels or in "
                        "another folder (${declared} in ${folder}; ${kind} here)")
  endif()
  target_sources(${exe} PRIVATE ${sources})
  if(NOT selected)
    return()
  endif()
  target_link_libraries(${exe} PRIVATE ${libs})
  vantrel_link_simulated_bus(${exe} ${libs})
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.c$")
      set_source_files_properties(${source} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# vantrel_add_device_library(name LIBS ... [INCLUDES ...])
# A device library's static library: every source below its core/ and
# engines/ folders (one folder a layer), which the tests and the deliverable
# link alike.
function(vantrel_add_device_library name)
  cmake_parse_arguments(A "" "" "LIBS;INCLUDES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/core/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/engines/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# vantrel_add_shared_api(NAME lib ARCHIVE static_lib VERSION_SCRIPT file
#                        VERSION_FROM source function HEADER file
#                        DESCRIPTION text [LIBS ...])
# A device library's deliverable: the shared library linked from the whole of
# its static library ARCHIVE, so that the deliverable and the tests run the
# same code. Only what the version script lists is exported, and -Bsymbolic
# binds the library's own calls to its own definitions, so two of our
# libraries can share one process. -z nodelete keeps the library mapped after
# dlclose: its process-wide objects are never destroyed (a unit left open
# keeps its table and threads), so their code and data must stay, and a
# second dlopen finds them again instead of leaking another set.
# The library installs as C libraries do, at the version the function in
# VERSION_FROM's source reports: lib<name>.so.x.y.z with the soname
# lib<name>.so.x, the public HEADER in include/, and a pkg-config file
# <name>.pc. Only the shared library installs, which names its own
# dependencies, so the pkg-config file requires no other module.
function(vantrel_add_shared_api)
  cmake_parse_arguments(A "" "NAME;ARCHIVE;VERSION_SCRIPT;HEADER;DESCRIPTION"
                        "VERSION_FROM;LIBS" ${ARGN})
  if(VANTREL_THREADED_ONLY)
    return()
  endif()
  vantrel_reported_version(version ${A_VERSION_FROM})
  # The version script is the target's only source (all code comes from the
  # archive), so the linker language has to be named.
  add_library(${A_NAME} SHARED ${A_VERSION_SCRIPT})
  set_target_properties(${A_NAME} PROPERTIES LINKER_LANGUAGE CXX LINK_DEPENDS ${A_VERSION_SCRIPT})
  target_link_libraries(${A_NAME} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${A_ARCHIVE}>" ${A_LIBS})
  target_link_options(${A_NAME} PRIVATE
    -Wl,--version-script=${A_VERSION_SCRIPT} -Wl,-Bsymbolic -Wl,-z,nodelete)
  if(NOT VANTREL_SANITIZE)
    target_link_options(${A_NAME} PRIVATE -Wl,--no-undefined)
  endif()
  vantrel_install_shared_api(${A_NAME} ${version} ${A_HEADER} "${A_DESCRIPTION}")
endfunction()

# vantrel_add_api_library_test(lib LABELS ... [LIBRARY target] [SOURCES ...]
#                              [LIBS ...] [BESIDE target...] [DEFINITIONS ...]
#                              [INCLUDES ...])
# The shipped library (LIBRARY, by default lib_api) as a client loads it, in
# the test lib_api_library_tests: by default tests/api/api_library_test.cpp
# with the library's header compiled as C in tests/api/c_client.c, linked
# against the library; SOURCES and LIBS in their place for a test that only
# loads it. The test learns the library's path as <LIBRARY>_LIBRARY, that of
# each BESIDE library that is built (loaded into the same process) likewise,
# and the symbol lister as NM_PROGRAM. Not in the ThreadSanitizer tree, which
# builds no shared library.
function(vantrel_add_api_library_test lib)
  cmake_parse_arguments(A "" "LIBRARY" "LABELS;SOURCES;LIBS;BESIDE;DEFINITIONS;INCLUDES" ${ARGN})
  if(NOT A_LIBRARY)
    set(A_LIBRARY ${lib}_api)
  endif()
  if(NOT TARGET ${A_LIBRARY})
    return()
  endif()
  if(NOT A_SOURCES)
    set(api_dir ${PROJECT_SOURCE_DIR}/${lib}/tests/api)
    set(A_SOURCES ${api_dir}/api_library_test.cpp ${api_dir}/c_client.c)
    set(A_LIBS ${A_LIBRARY})
  endif()
  set(test ${lib}_api_library_tests)
  vantrel_add_test(NAME ${test} LABELS ${A_LABELS} SOURCES ${A_SOURCES} LIBS ${A_LIBS} ${CMAKE_DL_LIBS})
  if(NOT TARGET ${test})
    return()
  endif()
  foreach(library ${A_LIBRARY} ${A_BESIDE})
    if(TARGET ${library})
      string(TOUPPER ${library} name)
      target_compile_definitions(${test} PRIVATE ${name}_LIBRARY="$<TARGET_FILE:${library}>")
      add_dependencies(${test} ${library})
    endif()
  endforeach()
  target_compile_definitions(${test} PRIVATE NM_PROGRAM="${CMAKE_NM}" ${A_DEFINITIONS})
  target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR} ${A_INCLUDES})
endfunction()

# The version a library reports at run time, read from the one source line
# that returns it (`const char* <function>(void) { return "x.y.z"; }`), so that
# the soname never disagrees with what the library says of itself.
function(vantrel_reported_version out source function)
  file(STRINGS ${source} lines REGEX "${function}\\(void\\)")
  if(NOT lines MATCHES "return \"([0-9]+\\.[0-9]+\\.[0-9]+)\"")
    message(FATAL_ERROR "${source}: ${function} returns no x.y.z version")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

function(vantrel_install_shared_api name version header description)
  vantrel_check_header_version(${name} ${version} ${header})
  string(REGEX MATCH "^[0-9]+" major ${version})
  set_target_properties(${name} PROPERTIES VERSION ${version} SOVERSION ${major})
  target_include_directories(${name} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${name} EXPORT ${name}Targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  # The file finds the prefix from where it lies, so an installed tree can be
  # moved or installed with `cmake --install --prefix` elsewhere.
  file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR
       /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  set(PC_NAME ${name})
  set(PC_DESCRIPTION ${description})
  set(PC_VERSION ${version})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/shared_api.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  # find_package(<name>) gives the imported target <name>::<name>, relocatable
  # as the pkg-config file is. A client built against one major version does
  # not accept another: the soname changes with it.
  set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${config_dir})
  set(PACKAGE_NAME ${name})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/shared_api-config.cmake.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}-config.cmake @ONLY)
  include(CMakePackageConfigHelpers)
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}-config-version.cmake
                                   VERSION ${version} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}-config.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/${name}-config-version.cmake
          DESTINATION ${config_dir})
endfunction()

# The public header's <NAME>_VERSION_MAJOR/MINOR/PATCH macros must name the
# version the library reports, or a client's compile-time check would lie.
function(vantrel_check_header_version name version header)
  string(TOUPPER ${name} prefix)
  set(found "")
  foreach(part MAJOR MINOR PATCH)
    file(STRINGS ${header} line REGEX "^#define ${prefix}_VERSION_${part} [0-9]+$")
    string(REGEX REPLACE ".* " "" number "${line}")
    list(APPEND found ${number})
  endforeach()
  list(JOIN found "." found)
  if(NOT found STREQUAL version)
    message(FATAL_ERROR "${header}: ${prefix}_VERSION_* give '${found}', the library reports ${version}")
  endif()
endfunction()

# vantrel_add_armhf_check(target label): in the ARM tree, a test that the
# deliverable <target> is 32-bit ARM code for the hard-float ABI.
function(vantrel_add_armhf_check target label)
  if(NOT CMAKE_CROSSCOMPILING OR NOT TARGET ${target})
    return()
  endif()
  add_test(NAME ${target}.armhf
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DFILE=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_armhf_elf.cmake)
  set_tests_properties(${target}.armhf PROPERTIES LABELS ${label})
endfunction()

# vantrel_add_soak(NAME exe LABEL family SOURCES ... LIBS ...)
# A family's soak program (sim/soak/soak_run.h: random faults and reopens
# against its simulated unit through the library's exports), registered as
# the test "<family>.soak" with the labels family, e2e and soak. The test
# runs VANTREL_SOAK_SECONDS with a fixed seed; scripts/soak-long.sh runs the
# same programs longer with fresh seeds. Not in the ThreadSanitizer tree.
function(vantrel_add_soak)
  cmake_parse_arguments(S "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING OR VANTREL_THREADED_ONLY)
    return()
  endif()
  vantrel_test_selected(selected ${S_LABEL})
  if(NOT selected)
    return()
  endif()
  add_executable(${S_NAME} ${S_SOURCES})
  target_link_libraries(${S_NAME} PRIVATE ${S_LIBS})
  vantrel_link_simulated_bus(${S_NAME} ${S_LIBS})
  target_link_libraries(${S_NAME} PRIVATE sim_soak)
  # Estimated FFT plans, as every test's (vantrel_add_test): each
  # configuration would measure its plans again.
  foreach(hook platform_ne10_estimated_plans platform_ipp_estimated_plans)
    if(TARGET ${hook})
      target_link_libraries(${S_NAME} PRIVATE ${hook})
    endif()
  endforeach()
  target_compile_options(${S_NAME} PRIVATE ${VANTREL_TEST_COMPILE_OPTIONS})
  target_link_options(${S_NAME} PRIVATE ${VANTREL_TEST_LINK_OPTIONS})
  vantrel_leave_unwatched(${S_NAME})
  add_dependencies(all_tests ${S_NAME})
  add_test(NAME ${S_LABEL}.soak COMMAND ${S_NAME} --seed 1 --seconds ${VANTREL_SOAK_SECONDS})
  # A hang aborts within the watchdog's longest bound (two minutes); closing
  # the units at the end takes a few seconds more.
  math(EXPR timeout "${VANTREL_SOAK_SECONDS} + 240")
  # The cost puts the soaks first when tests run in parallel, so that the
  # longest tests do not start last and run on alone at the end.
  set_tests_properties(${S_LABEL}.soak PROPERTIES
    LABELS "${S_LABEL};e2e;soak" ENVIRONMENT "${VANTREL_TEST_ENVIRONMENT}" TIMEOUT ${timeout}
    COST ${VANTREL_SOAK_SECONDS})
endfunction()

# vantrel_add_bench(NAME exe SOURCES ... LIBS ...): one Google Benchmark executable.
function(vantrel_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING OR VANTREL_THREADED_ONLY OR VANTREL_SANITIZE)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
  vantrel_link_simulated_bus(${B_NAME} ${B_LIBS})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark)
  target_link_options(${B_NAME} PRIVATE ${VANTREL_TEST_LINK_OPTIONS})
  # A short run of every row (label "bench"), so that a bench that no longer
  # runs to its end, or a row skipped with an error (a setting the libraries
  # now refuse), fails the tests instead of rotting unseen. Its figures mean
  # nothing (plans unmeasured); the full run is the bench executable alone.
  add_test(NAME ${B_NAME}.short
           COMMAND ${B_NAME} --quick_plans --benchmark_min_time=0.001 --benchmark_repetitions=1)
  set_tests_properties(${B_NAME}.short PROPERTIES LABELS bench TIMEOUT ${VANTREL_TEST_TIMEOUT}
                       FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
endfunction()

# vantrel_add_fuzz_target(NAME target LABELS l1 [l2...] SOURCES ... [LIBS ...] [THREADED])
# One fuzz target: SOURCES define LLVMFuzzerTestOneInput over input that comes
# from a unit or a file, and the seed corpus lies in corpus/<NAME> beside the
# calling CMakeLists. In the clang AddressSanitizer tree (VANTREL_FUZZ) it
# becomes a libFuzzer executable whose test "<NAME>.fuzz" starts from the
# corpus (every file runs once) and fuzzes for VANTREL_FUZZ_SECONDS; an input
# that fails is copied into the corpus, so the replay keeps failing until the
# fault is mended and the input is committed with the fix. In every other
# tree the test "<NAME>.replay" feeds each corpus file once to the same entry
# function, under that tree's sanitizers (the ThreadSanitizer tree only for
# THREADED targets). Labels: the component's, plus "fuzz".
add_custom_target(fuzz_targets)
function(vantrel_add_fuzz_target)
  cmake_parse_arguments(F "THREADED" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${F_NAME} has no seed corpus in ${corpus}")
  endif()
  set(labels ${F_LABELS} fuzz)
  vantrel_test_selected(selected ${F_LABELS})
  if(NOT selected)
    return()
  endif()
  if(VANTREL_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    vantrel_link_simulated_bus(${F_NAME} ${F_LIBS})
    target_link_libraries(${F_NAME} PRIVATE platform_assert)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer ${VANTREL_TEST_LINK_OPTIONS})
    add_dependencies(fuzz_targets ${F_NAME})
    add_test(NAME ${F_NAME}.fuzz
      COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_fuzz_target.sh $<TARGET_FILE:${F_NAME}> ${corpus}
              ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.work ${VANTREL_FUZZ_SECONDS})
    # Started early, as the soaks are (their cost): each runs its full time.
    set_tests_properties(${F_NAME}.fuzz PROPERTIES
      LABELS "${labels}" ENVIRONMENT "${VANTREL_TEST_ENVIRONMENT}"
      TIMEOUT 300 COST ${VANTREL_FUZZ_SECONDS})
    return()
  endif()
  if(VANTREL_THREADED_ONLY AND NOT F_THREADED)
    return()
  endif()
  add_executable(${F_NAME}_replay ${F_SOURCES})
  target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
  vantrel_link_simulated_bus(${F_NAME}_replay ${F_LIBS})
  target_link_libraries(${F_NAME}_replay PRIVATE platform_assert platform_fuzz_replay)
  target_link_options(${F_NAME}_replay PRIVATE ${VANTREL_TEST_LINK_OPTIONS})
  add_dependencies(all_tests ${F_NAME}_replay)
  if(F_THREADED)
    list(APPEND labels threaded)
    add_dependencies(threaded_tests ${F_NAME}_replay)
  endif()
  add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME}_replay ${corpus})
  set_tests_properties(${F_NAME}.replay PROPERTIES
    LABELS "${labels}" ENVIRONMENT "${VANTREL_TEST_ENVIRONMENT}" TIMEOUT ${VANTREL_TEST_TIMEOUT})
endfunction()

# A static library's batches are its folders: one translation unit a folder.
# An executable then links the folders it uses and their dependencies, not
# its whole library's (a test of the file pieces needs no USB). A source with
# options of its own compiles alone: a batch has one set.
function(vantrel_batch_library_by_folder target directory)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_source_file_property(options ${source} DIRECTORY ${directory} COMPILE_OPTIONS)
    if(NOT options AND source MATCHES "\\.cpp$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory})
      cmake_path(GET source PARENT_PATH folder)
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
      string(MAKE_C_IDENTIFIER "${folder}" group)
      set_source_files_properties(${source} DIRECTORY ${directory} PROPERTIES UNITY_GROUP ${group})
    endif()
  endforeach()
endfunction()

# Puts every executable of the project into unity batches (VANTREL_UNITY_BUILD),
# and every static library but the signal-processing and platform layers
# (platform, dsp, platform_on_dsp: their loops are tuned one source at a time,
# with per-source options). Every source takes part: file-scope names stay
# unique within a target, and a value two sources need lives in a header.
# Called once, after every component has been added.
function(vantrel_apply_unity_batches)
  if(NOT VANTREL_UNITY_BUILD)
    return()
  endif()
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending directory)
    get_property(below DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${below})
    string(REGEX MATCH "^${PROJECT_SOURCE_DIR}/(dsp|platform|platform_on_dsp)(/|$)" tuned_layer "${directory}")
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
      elseif(type STREQUAL "STATIC_LIBRARY" AND NOT tuned_layer)
        vantrel_batch_library_by_folder(${target} ${directory})
      endif()
    endforeach()
  endwhile()
endfunction()
