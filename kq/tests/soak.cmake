# The soak: random faults and reopens against a simulated KQ10 through the
# exports, for a minute in the AddressSanitizer tree (sim/soak).
vantrel_add_soak(NAME kq_soak LABEL kq
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak/kq_soak.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calibration/cal_image_builder.cpp
  LIBS kq sim_kq)
