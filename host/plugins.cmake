# The plug-ins, built from the same entry points for every host that this build can serve, each
# build named after its host:
#   octave    avgpart.mex ...     in <build>/octave, against Octave's own mex.h, whenever Octave's
#                                 development files are present (not in the sanitizer and fuzz
#                                 builds: Octave cannot load sanitized objects);
#   matlab32  avgpart.mexglx ...  in <build>/matlab, with the i386 toolchain (cmake/i386.cmake);
#   matlab64  avgpart.mexa64 ...  in <build>/matlab, in a native x86_64 build.
# The sources and the exported entry points come from cmake/sources.cmake. A MATLAB build is
# linked against the stand-in host's libmx, libmex (and libmat) of standin/, but records only
# their names, so the same files load in MATLAB; the runner of tests/mexglx loads them.

# add_plugins(build SUFFIX suffix DIRECTORY dir LIBRARY library
#             [OPTIONS compile options...] [LINK_OPTIONS ...] [LINK ...]):
# the targets <plug-in>_<build> (and <build>_plugins for all of them), named <plug-in><suffix>
# in dir beside their help files. Each is its entry point and the host layer of the build
# compiled with the options; those that use the clustering library link library. The version
# script of the build exports mexFunction and the build's version entry point (node MEX) and keeps
# everything else local, and -Bsymbolic binds every call inside a plug-in to its own code.
function(add_plugins build)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUFFIX;DIRECTORY;LIBRARY" "OPTIONS;LINK_OPTIONS;LINK")
  string(TOUPPER ${build} host)
  set(exports ${PROJECT_SOURCE_DIR}/${${host}_EXPORTS})
  set(hostsources ${HOST_SOURCES} ${${host}_HOST_SOURCES})
  list(TRANSFORM hostsources PREPEND ${PROJECT_SOURCE_DIR}/)
  add_library(host_${build} OBJECT ${hostsources})
  set_target_properties(host_${build} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(host_${build} PRIVATE ${arg_OPTIONS})
  target_include_directories(host_${build} PUBLIC ${PROJECT_SOURCE_DIR}/host)
  set(targets "")
  foreach(name ${PLUGINS})
    set(target ${name}_${build})
    set(sources ${${name}_SOURCES})
    list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/)
    add_library(${target} MODULE ${sources} $<TARGET_OBJECTS:host_${build}>)
    target_compile_options(${target} PRIVATE ${arg_OPTIONS})
    target_include_directories(${target} PRIVATE ${COMMON_DIR})
    target_link_libraries(${target} PRIVATE host_${build})
    if(${name}_LIBRARY)
      target_link_libraries(${target} PRIVATE ${arg_LIBRARY})
    else()
      target_link_libraries(${target} PRIVATE ${CLUSTER_THREAD_LIBRARIES})
    endif()
    target_link_libraries(${target} PRIVATE ${arg_LINK})
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ${arg_SUFFIX} OUTPUT_NAME ${name}
      LIBRARY_OUTPUT_DIRECTORY ${arg_DIRECTORY} LINK_DEPENDS ${exports})
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--version-script=${exports}
      ${arg_LINK_OPTIONS})
    configure_file(${PROJECT_SOURCE_DIR}/${name}/${name}.m ${arg_DIRECTORY}/${name}.m COPYONLY)
    list(APPEND targets ${target})
  endforeach()
  add_custom_target(${build}_plugins DEPENDS ${targets})
endfunction()

# --- Octave ------------------------------------------------------------------------------------
find_program(MKOCTFILE mkoctfile)
find_program(OCTAVE_CLI octave-cli)
if(CMAKE_CROSSCOMPILING OR CLUSTER_SANITIZE OR CLUSTER_FUZZ)
  # Octave's development files are the build machine's, and it cannot load sanitized objects.
elseif(NOT MKOCTFILE OR NOT OCTAVE_CLI)
  message(STATUS "Octave development files not found: the Octave plug-ins are not built")
else()
  execute_process(COMMAND ${MKOCTFILE} -p INCFLAGS OUTPUT_VARIABLE octave_incflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(octave_incflags UNIX_COMMAND "${octave_incflags}")
  set(octave_includes "")
  foreach(flag IN LISTS octave_incflags)
    string(REGEX REPLACE "^-I" "" dir "${flag}")
    list(APPEND octave_includes "${dir}")
  endforeach()
  set(PLUGIN_DIR ${CMAKE_BINARY_DIR}/octave)
  add_plugins(octave SUFFIX .mex DIRECTORY ${PLUGIN_DIR} LIBRARY cluster_static)
  target_include_directories(host_octave SYSTEM PUBLIC ${octave_includes})
  set(OCTAVE_PLUGINS ON)
endif()

# --- MATLAB, 32-bit or 64-bit ------------------------------------------------------------------
# A MATLAB plug-in must load on the oldest system its MATLAB runs on, and MATLAB puts its own
# libstdc++ first. So the plug-ins are C++ without its runtime: no exceptions (none can cross
# mexFunction), no RTTI, linked by the C driver with libgcc's helpers inside the file and, except
# under the sanitizers (whose runtime is loaded by the program), every symbol resolved at link
# time. Unwind tables stay, so that a host that raises its errors as C++ exceptions can unwind
# through the plug-in. A header included first binds the C library's calls to versions of that
# era (host/glibc-*.h); the runner checks the files' dynamic sections and tests/mexglx/era.sh
# their symbol versions.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  set(MATLAB_BUILD matlab32)
  set(MATLAB_SUFFIX .mexglx)
  set(MATLAB_API 700)
  set(MATLAB_GLIBC 2.3.4)
  set(MATLAB_HOST_LIBRARIES standin_mx standin_mex standin_mat)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(MATLAB_BUILD matlab64)
  set(MATLAB_SUFFIX .mexa64)
  set(MATLAB_API 730)
  set(MATLAB_GLIBC 2.17)
  set(MATLAB_HOST_LIBRARIES standin_mx standin_mex)
endif()

if(MATLAB_BUILD)
  set(MATLAB_DIR ${CMAKE_BINARY_DIR}/matlab)
  add_subdirectory(standin)
  set(matlab_options -fno-exceptions -fno-rtti -fasynchronous-unwind-tables
      -include ${PROJECT_SOURCE_DIR}/host/glibc-${MATLAB_GLIBC}.h)
  # The library compiled for the plug-ins of this host, with the same options.
  add_library(cluster_${MATLAB_BUILD} STATIC ${CLUSTER_SOURCES} cluster/memory.cpp)
  set_target_properties(cluster_${MATLAB_BUILD} PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(cluster_${MATLAB_BUILD} PRIVATE ${matlab_options})
  target_include_directories(cluster_${MATLAB_BUILD} PUBLIC ${PROJECT_SOURCE_DIR}/cluster
                                                            ${COMMON_DIR})
  target_link_libraries(cluster_${MATLAB_BUILD} PUBLIC ${CLUSTER_THREAD_LIBRARIES})

  set(matlab_link_options -static-libgcc)
  if(NOT CLUSTER_SANITIZE AND NOT CLUSTER_FUZZ)
    list(APPEND matlab_link_options -Wl,-z,defs)
  endif()
  # The host's libraries and libm are recorded even where a plug-in calls nothing of one, so
  # that every file of a build needs the same libraries. No search path: MATLAB has loaded its
  # libraries before it loads a plug-in.
  add_plugins(${MATLAB_BUILD} SUFFIX ${MATLAB_SUFFIX} DIRECTORY ${MATLAB_DIR}
    LIBRARY cluster_${MATLAB_BUILD} OPTIONS ${matlab_options} LINK_OPTIONS ${matlab_link_options}
    LINK -Wl,--no-as-needed ${MATLAB_HOST_LIBRARIES} m -Wl,--as-needed)
  target_compile_definitions(host_${MATLAB_BUILD} PUBLIC HOST_DECLARATIONS="matlab.h"
                                                         HOST_MATLAB_API=${MATLAB_API})
  foreach(name ${PLUGINS})
    set_target_properties(${name}_${MATLAB_BUILD} PROPERTIES SKIP_BUILD_RPATH ON
                          LINKER_LANGUAGE C)
  endforeach()
  # The MATLAB plug-ins of this build, whichever host they are for.
  add_custom_target(matlab_plugins DEPENDS ${MATLAB_BUILD}_plugins)
endif()

# The Octave package's Makefile and archive script, generated from cmake/sources.cmake.
include(${PROJECT_SOURCE_DIR}/octave-package/generate.cmake)

# --- tests -------------------------------------------------------------------------------------
if(CLUSTER_TESTS AND MATLAB_BUILD)
  enable_testing()
  add_subdirectory(tests/mexglx)
endif()
if(CLUSTER_TESTS AND GTest_FOUND AND OCTAVE_PLUGINS)
  add_subdirectory(tests/octave)
endif()
if(CLUSTER_TESTS AND (OCTAVE_PLUGINS OR MATLAB_BUILD STREQUAL "matlab64"))
  enable_testing()
  add_subdirectory(tests/package)
endif()

# --- make dist ---------------------------------------------------------------------------------
# The Octave package archive build/partrank-VERSION.tar.gz, built from the sources at install
# time by the generated Makefile; and the MATLAB archive
# build/partrank-matlab-VERSION.zip of the 64-bit plug-ins of this build, with the 32-bit ones of
# MATLAB32_DIR when it is given (make dist passes build-m32/matlab where g++ can target i386).
if(MATLAB_BUILD STREQUAL "matlab64")
  set(MATLAB32_DIR "" CACHE PATH "Directory of the 32-bit MATLAB plug-ins for make dist")
  add_custom_target(dist
    COMMAND bash ${OCTAVE_ARCHIVE_SCRIPT} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}
    COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DOUTDIR=${CMAKE_BINARY_DIR} -DMATLAB64_DIR=${MATLAB_DIR}
            -DMATLAB32_DIR=${MATLAB32_DIR} "-DPLUGINS=${PLUGINS}"
            -P ${PROJECT_SOURCE_DIR}/cmake/matlab-archive.cmake
    DEPENDS matlab64_plugins VERBATIM)
else()
  add_custom_target(dist COMMAND bash ${OCTAVE_ARCHIVE_SCRIPT} ${PROJECT_VERSION}
                                 ${CMAKE_BINARY_DIR} VERBATIM)
endif()
