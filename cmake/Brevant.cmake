# brevant_library(NAME SOURCES ... LINKS ...): a subsystem library.
# Libraries below the GUI must never reach Qt Widgets; this is checked at configure time.
function(brevant_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  foreach(l IN LISTS ARG_LINKS)
    if(l MATCHES "Widgets|PrintSupport|brevant_gui")
      message(FATAL_ERROR "${name} may not link ${l}: only the GUI layer uses widgets")
    endif()
  endforeach()
endfunction()

# brevant_test(NAME SOURCES ... LINKS ...): one GoogleTest program under CTest.
function(brevant_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} brevant_testsupport GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  add_dependencies(${name} brevantinvoice)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
               LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# brevant_subsystem(NAME LINKS ...): a subsystem library from every .cpp in the current folder
# (an interface library while the folder has none).
function(brevant_subsystem name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    brevant_library(${name} SOURCES ${srcs} LINKS ${ARG_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# brevant_test_folder(LABEL [LINKS lib...]): one test program per test_*.cpp in the current folder,
# linking the library it tests (LINKS; the data module when none is named). A test that needs more
# is declared with brevant_test before this call and is left as declared.
function(brevant_test_folder label)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  if(NOT ARG_LINKS)
    set(ARG_LINKS brevant_batch)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    if(NOT TARGET ${label}_${name})
      brevant_test(${label}_${name} SOURCES ${src} LINKS ${ARG_LINKS} LABELS ${label})
    endif()
  endforeach()
endfunction()
