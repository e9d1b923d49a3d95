# Command packets: the words of every builder, packet fill and the per-packet
# data and aux counts the reading side sizes its transfers from.
vantrel_add_test(NAME yq_transport_tests LABELS yq
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport/yq_command_test.cpp
  LIBS yq)
