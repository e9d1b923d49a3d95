# The soak: random faults and reopens against a simulated WZ50C through the
# exports, for a minute in the AddressSanitizer tree (sim/soak).
if(TARGET sim_wz)
  vantrel_add_soak(NAME wz_soak LABEL wz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak/wz_soak.cpp
    LIBS wz sim_wz sim_soak_usb)
endif()
