# Front-end programming: the fixed sequences word for word, the band, divider
# and VCO-core edges, and the round trip of every sweep step and of random
# I/Q centres through the simulated unit's independent tuning decoder.
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_tests LABELS yq
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/frontend/yq70_config_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/frontend/yq70_tuning_test.cpp
    LIBS yq sim_yq)
endif()
