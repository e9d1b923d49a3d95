# Fails unless FILE is a 32-bit ARM ELF object built for the hard-float ABI,
# as the ARM tree's deliverables must be, without the compiler's fast-math
# start-up code, which would set flush-to-zero for every process that loads
# it. Run as
#   cmake -DREADELF=<readelf> -DFILE=<file> -P check_armhf_elf.cmake
execute_process(COMMAND ${READELF} -h ${FILE} OUTPUT_VARIABLE header RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FILE}: readelf failed")
endif()
foreach(expected "Class: +ELF32" "Machine: +ARM" "Flags: .*hard-float ABI")
  if(NOT header MATCHES "${expected}")
    message(FATAL_ERROR "${FILE}: no \"${expected}\" in its ELF header:\n${header}")
  endif()
endforeach()
execute_process(COMMAND ${READELF} -s ${FILE} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FILE}: readelf failed")
endif()
if(symbols MATCHES "__arm_set_fast_math")
  message(FATAL_ERROR "${FILE}: links the fast-math start-up code, which sets flush-to-zero at load")
endif()
message(STATUS "${FILE}: 32-bit ARM, hard-float ABI, no flush-to-zero at load")
