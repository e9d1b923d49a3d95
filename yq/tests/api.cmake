# The shipped library as a client loads it: its export list against the
# public header, and sharing a process with libzr_api.
if(TARGET sim_yq)
  vantrel_add_api_library_test(yq LABELS yq e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/api/shared_library_test.cpp
    LIBS sim_yq
    BESIDE zr_api
    DEFINITIONS YQ_API_HEADER="${PROJECT_SOURCE_DIR}/yq/core/yq_api.h")
endif()
