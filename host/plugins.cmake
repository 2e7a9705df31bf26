# The three plug-ins for Octave (avgpart.mex, reppart.mex, frontrank.mex), built whenever Octave's
# development files are present. Each plug-in links its own static copy of the clustering library
# and exports only mexFunction and mexVersion (host/mex.map), so the plug-ins never share the
# random generator's state. The sanitizer build skips them: Octave cannot load sanitized objects.
find_program(MKOCTFILE mkoctfile)
find_program(OCTAVE_CLI octave-cli)
if(NOT MKOCTFILE OR NOT OCTAVE_CLI OR CLUSTER_SANITIZE)
  if(NOT CLUSTER_SANITIZE)
    message(STATUS "Octave development files not found: the Octave plug-ins are not built")
  endif()
  return()
endif()

execute_process(COMMAND ${MKOCTFILE} -p INCFLAGS OUTPUT_VARIABLE octave_incflags
                OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(octave_incflags UNIX_COMMAND "${octave_incflags}")
set(octave_includes "")
foreach(flag IN LISTS octave_incflags)
  string(REGEX REPLACE "^-I" "" dir "${flag}")
  list(APPEND octave_includes "${dir}")
endforeach()

set(PLUGIN_DIR ${CMAKE_BINARY_DIR}/octave)
add_library(host_octave OBJECT host/host.cpp host/mexversion.cpp)
set_target_properties(host_octave PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(host_octave PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/host)
target_include_directories(host_octave SYSTEM PUBLIC ${octave_includes})

# octave_plugin(name source...): name.mex and its help file name.m in the plug-in directory.
function(octave_plugin name)
  add_library(${name}_mex MODULE ${ARGN} $<TARGET_OBJECTS:host_octave>)
  target_link_libraries(${name}_mex PRIVATE host_octave)
  set_target_properties(${name}_mex PROPERTIES PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${PLUGIN_DIR}
    LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host/mex.map)
  target_link_options(${name}_mex PRIVATE -Wl,-Bsymbolic
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/host/mex.map)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}/${name}.m ${PLUGIN_DIR}/${name}.m COPYONLY)
endfunction()

octave_plugin(avgpart avgpart/avgpart.cpp)
target_link_libraries(avgpart_mex PRIVATE cluster_static)
octave_plugin(reppart reppart/reppart.cpp)
target_link_libraries(reppart_mex PRIVATE cluster_static)
octave_plugin(frontrank frontrank/frontrank.cpp frontrank/fronts.cpp)
# The sorting shares the library's choice of instruction sets, not its code.
target_include_directories(frontrank_mex PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cluster)
add_custom_target(plugins DEPENDS avgpart_mex reppart_mex frontrank_mex)

if(CLUSTER_TESTS AND GTest_FOUND)
  add_subdirectory(tests/octave)
  add_subdirectory(tests/package)
endif()
