# The three plug-ins for Octave (avgpart.mex, reppart.mex, frontrank.mex), built whenever Octave's
# development files are present (see host/entrypoints.cmake). The sanitizer and fuzz builds skip
# them: Octave cannot load sanitized objects.
find_program(MKOCTFILE mkoctfile)
find_program(OCTAVE_CLI octave-cli)
if(NOT MKOCTFILE OR NOT OCTAVE_CLI OR CLUSTER_SANITIZE OR CLUSTER_FUZZ)
  if(NOT CLUSTER_SANITIZE AND NOT CLUSTER_FUZZ)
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

add_entry_points(mex .mex ${PLUGIN_DIR} host_octave)
add_custom_target(plugins DEPENDS avgpart_mex reppart_mex frontrank_mex)

if(CLUSTER_TESTS AND GTest_FOUND)
  add_subdirectory(tests/octave)
  add_subdirectory(tests/package)
endif()
