# The three plug-ins for MATLAB, built from the same entry points as the Octave ones but against
# our own declarations of MATLAB's calls (host/matlab.h) and linked against libmx, libmex and
# libmat. With the i386 toolchain (cmake/i386.cmake) they are the shipped avgpart.mexglx,
# reppart.mexglx and frontrank.mexglx; a native build makes the same plug-ins as .mexa64 files,
# so that the tests of the stand-in host also run under the sanitizers. Here the three libraries
# are the stand-in host's (standin/); a plug-in records only their names, so the same file loads
# in MATLAB.
add_subdirectory(standin)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(MATLAB_SUFFIX .mexglx)
else()
  set(MATLAB_SUFFIX .mexa64)
endif()
set(MATLAB_DIR ${CMAKE_BINARY_DIR}/matlab)

add_library(host_matlab OBJECT host/host.cpp host/mexversion.cpp)
set_target_properties(host_matlab PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(host_matlab PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/host)
target_compile_definitions(host_matlab PUBLIC HOST_DECLARATIONS="matlab.h")

# matlab_plugin(name source...): name${MATLAB_SUFFIX} and its help file name.m in MATLAB_DIR.
# The plug-in records libmx, libmex and libmat even where it calls nothing of one (libmat), as
# MATLAB's plug-ins do, and only those of the compiler's own libraries that it uses. It carries
# no search path: MATLAB has loaded its libraries before it loads a plug-in.
function(matlab_plugin name)
  add_library(${name}_matlab MODULE ${ARGN} $<TARGET_OBJECTS:host_matlab>)
  target_link_libraries(${name}_matlab PRIVATE host_matlab
    -Wl,--no-as-needed standin_mx standin_mex standin_mat -Wl,--as-needed)
  set_target_properties(${name}_matlab PROPERTIES PREFIX "" SUFFIX ${MATLAB_SUFFIX}
    OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${MATLAB_DIR} SKIP_BUILD_RPATH ON
    LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host/mex.map)
  target_link_options(${name}_matlab PRIVATE -Wl,-Bsymbolic
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/host/mex.map)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}/${name}.m ${MATLAB_DIR}/${name}.m COPYONLY)
endfunction()

matlab_plugin(avgpart avgpart/avgpart.cpp)
target_link_libraries(avgpart_matlab PRIVATE cluster_static)
matlab_plugin(reppart reppart/reppart.cpp)
target_link_libraries(reppart_matlab PRIVATE cluster_static)
matlab_plugin(frontrank frontrank/frontrank.cpp frontrank/fronts.cpp)
# The sorting shares the library's choice of instruction sets, not its code.
target_include_directories(frontrank_matlab PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cluster)
add_custom_target(matlab_plugins DEPENDS avgpart_matlab reppart_matlab frontrank_matlab)

if(CLUSTER_TESTS)
  enable_testing()
  add_subdirectory(tests/mexglx)
endif()
