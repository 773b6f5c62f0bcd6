# brevant_duktape: the template-script engine, built here from Duktape's amalgamated source
# (duktape.c, duktape.h, duk_config.h; Debian's duktape-dev ships them in /usr/share/duktape, and
# Duktape's source package holds them in src/). It is built here, not linked from the system
# library, because its stock configuration has no execution-time check: the copy of duk_config.h
# in the build tree turns on the interrupt counter and calls brevant_script_timeout() from it.
set(BREVANT_DUKTAPE_SOURCE "" CACHE PATH "Folder holding duktape.c, duktape.h and duk_config.h")
if(NOT BREVANT_DUKTAPE_SOURCE)
  find_path(BREVANT_DUKTAPE_FOUND duktape.c PATHS /usr/share/duktape NO_DEFAULT_PATH)
  if(NOT BREVANT_DUKTAPE_FOUND)
    message(FATAL_ERROR "Duktape's source was not found: install duktape-dev or set BREVANT_DUKTAPE_SOURCE")
  endif()
  set(BREVANT_DUKTAPE_SOURCE ${BREVANT_DUKTAPE_FOUND} CACHE PATH "" FORCE)
endif()

set(duk_out ${CMAKE_BINARY_DIR}/duktape)
# All three beside each other: duktape.c and duktape.h include "duk_config.h" from their own folder.
configure_file(${BREVANT_DUKTAPE_SOURCE}/duktape.c ${duk_out}/duktape.c COPYONLY)
configure_file(${BREVANT_DUKTAPE_SOURCE}/duktape.h ${duk_out}/duktape.h COPYONLY)
file(READ ${BREVANT_DUKTAPE_SOURCE}/duk_config.h duk_config)
set(duk_counter_from "#undef DUK_USE_INTERRUPT_COUNTER\n")
set(duk_counter_to "#define DUK_USE_INTERRUPT_COUNTER\n")
set(duk_timeout_from "#undef DUK_USE_EXEC_TIMEOUT_CHECK\n")
set(duk_timeout_to "#if defined(__cplusplus)\nextern \"C\"\n#endif\nint brevant_script_timeout(void *udata);\n#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) brevant_script_timeout((udata))\n")
foreach(option counter timeout)
  string(FIND "${duk_config}" "${duk_${option}_from}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${BREVANT_DUKTAPE_SOURCE}/duk_config.h lacks \"${duk_${option}_from}\": not the configuration this build expects")
  endif()
  string(REPLACE "${duk_${option}_from}" "${duk_${option}_to}" duk_config "${duk_config}")
endforeach()
# Written only when it changes, so a new configure does not rebuild the engine.
file(WRITE ${duk_out}/duk_config.h.new "${duk_config}")
configure_file(${duk_out}/duk_config.h.new ${duk_out}/duk_config.h COPYONLY)

add_library(brevant_duktape STATIC ${duk_out}/duktape.c)
set_target_properties(brevant_duktape PROPERTIES LINKER_LANGUAGE C)
target_include_directories(brevant_duktape SYSTEM PUBLIC ${duk_out})
target_compile_options(brevant_duktape PRIVATE -w)
find_library(BREVANT_LIBM m)
if(BREVANT_LIBM)
  target_link_libraries(brevant_duktape PUBLIC ${BREVANT_LIBM})
endif()
