# The shipped library as a client loads it: its export list against the
# public header, and sharing a process with libzr_api. Not in the
# ThreadSanitizer tree, which builds no shared library.
if(TARGET yq_api AND TARGET sim_yq)
  vantrel_add_test(NAME yq_api_library_tests LABELS yq e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/api/shared_library_test.cpp
    LIBS sim_yq ${CMAKE_DL_LIBS})
  target_compile_definitions(yq_api_library_tests PRIVATE
    YQ_API_LIBRARY="$<TARGET_FILE:yq_api>"
    YQ_API_HEADER="${PROJECT_SOURCE_DIR}/yq/core/yq_api.h"
    NM_PROGRAM="${CMAKE_NM}")
  add_dependencies(yq_api_library_tests yq_api)
  if(TARGET zr_api)
    target_compile_definitions(yq_api_library_tests PRIVATE ZR_API_LIBRARY="$<TARGET_FILE:zr_api>")
    add_dependencies(yq_api_library_tests zr_api)
  endif()
endif()
