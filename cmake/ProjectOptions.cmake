# Compiler flags shared by every target of the project.

option(VANTREL_WERROR "Treat compiler warnings as errors" OFF)
set(VANTREL_SANITIZE "" CACHE STRING
    "Sanitizers to build with: empty, 'address,undefined' or 'thread'")
set(VANTREL_COMPONENTS "" CACHE STRING
    "Semicolon-separated components to build (empty: all)")

add_compile_options(-Wall -Wextra)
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
endif()

# Environment for every test: a sanitizer report ends the test with a failure.
set(VANTREL_TEST_ENVIRONMENT
    "ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:halt_on_error=1:strict_string_checks=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
