# The soak: random faults and reopens against a simulated ZR80A through the
# exports, for a minute in the AddressSanitizer tree (sim/soak).
if(TARGET sim_zr)
  vantrel_add_soak(NAME zr_soak LABEL zr
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak/zr_soak.cpp
    LIBS zr sim_zr sim_soak_usb)
endif()
