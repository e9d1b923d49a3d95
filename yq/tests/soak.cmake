# The soak: random faults and reopens against a simulated YQ70 through the
# exports, for a minute in the AddressSanitizer tree (sim/soak).
if(TARGET sim_yq)
  vantrel_add_soak(NAME yq_soak LABEL yq
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak/yq_soak.cpp
    LIBS yq sim_yq sim_soak_usb)
endif()
