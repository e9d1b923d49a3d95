# The soak: random faults and reopens against a simulated QRA50 through the
# exports, for a minute in the AddressSanitizer tree (sim/soak).
if(TARGET sim_qra)
  vantrel_add_soak(NAME qra_soak LABEL qra
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak/qra_soak.cpp
    LIBS qra sim_qra sim_soak_usb)
endif()
