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

# The plug-ins record libmx, libmex and libmat even where they call nothing of one (libmat), as
# MATLAB's plug-ins do, and only those of the compiler's own libraries that they use. They carry
# no search path: MATLAB has loaded its libraries before it loads a plug-in.
add_entry_points(matlab ${MATLAB_SUFFIX} ${MATLAB_DIR} host_matlab
  -Wl,--no-as-needed standin_mx standin_mex standin_mat -Wl,--as-needed)
foreach(name avgpart reppart frontrank)
  set_target_properties(${name}_matlab PROPERTIES SKIP_BUILD_RPATH ON)
endforeach()
add_custom_target(matlab_plugins DEPENDS avgpart_matlab reppart_matlab frontrank_matlab)

if(CLUSTER_TESTS)
  enable_testing()
  add_subdirectory(tests/mexglx)
endif()
