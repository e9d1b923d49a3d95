# The ARM build's exports against simulated units in its dialect, and the
# shipped shared library as a client loads it (beside libkq_api).
set(arm_api_dir ${CMAKE_CURRENT_LIST_DIR}/api)

vantrel_add_test(NAME kqarm_e2e_tests LABELS kqarm e2e
  SOURCES ${arm_api_dir}/exports_test.cpp
  LIBS kq_arm_api kq_arm_test_support)

vantrel_add_api_library_test(kqarm LABELS kqarm LIBRARY kq_api_arm
  SOURCES ${arm_api_dir}/api_library_test.cpp
  BESIDE kq_api
  DEFINITIONS KQ_API_COMMON_HEADER="${PROJECT_SOURCE_DIR}/kq/core/kq_api_common.h"
              KQ_API_ARM_HEADER="${PROJECT_SOURCE_DIR}/kq/arm/core/kq_api_arm.h"
  INCLUDES ${PROJECT_SOURCE_DIR}/kq/core)

# Measurements of every engine of this build through the exports, a fetch
# ended by an abort or close from another thread, and a client exiting with
# a unit open (threads: also under TSan).
vantrel_add_test(NAME kqarm_e2e_threaded_tests LABELS kqarm e2e THREADED
  SOURCES ${arm_api_dir}/measure_e2e_test.cpp
          ${arm_api_dir}/abort_fetch_test.cpp
          ${arm_api_dir}/exit_with_units_open_test.cpp
  LIBS kq_arm_api kq_arm_test_support)
