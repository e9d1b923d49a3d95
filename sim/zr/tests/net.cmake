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
set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/sim_zr_udp_unit_tests_lock.cmake)
file(WRITE ${lock_file}
     "if(sim_zr_udp_unit_tests_TESTS)\n"
     "  set_tests_properties(\${sim_zr_udp_unit_tests_TESTS} PROPERTIES RESOURCE_LOCK udp_service_port_43957)\n"
     "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})
