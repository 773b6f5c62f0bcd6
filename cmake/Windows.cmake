# What only the Windows program file carries: its version resource, made from the project version.
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(BREVANT_VERSION_PATCH 0)
else()
  set(BREVANT_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
if(PROJECT_VERSION_TWEAK STREQUAL "")
  set(BREVANT_VERSION_TWEAK 0)
else()
  set(BREVANT_VERSION_TWEAK ${PROJECT_VERSION_TWEAK})
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/brevantinvoice.rc.in
               ${PROJECT_BINARY_DIR}/brevantinvoice.rc @ONLY)
target_sources(brevantinvoice PRIVATE ${PROJECT_BINARY_DIR}/brevantinvoice.rc)
