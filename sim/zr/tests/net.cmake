# The networked zr units: datagram framing with its faults and the network
# run program on their own, then whole units over loopback UDP (a thread per
# unit: also under TSan). Units that listen for service packets bind the fixed
# port 43957, so those tests never run beside another that does: they keep an
# executable of their own, so the lock holds only them.
vantrel_add_test(NAME sim_zr_tests LABELS sim
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/net/udp_datagram_sender_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net/udp_run_program_test.cpp
  LIBS sim_zr platform_assert)

vantrel_add_test(NAME sim_zr_udp_unit_tests LABELS sim THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/udp_unit_test.cpp
  LIBS sim_zr)
vantrel_test_resource_lock(sim_zr_udp_unit_tests udp_service_port_43957)
