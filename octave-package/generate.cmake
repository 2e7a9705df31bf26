# Generates the Octave package's Makefile and archive script into <build>/octave-package from the
# facts of cmake/sources.cmake: the flags of exact doubles, the library's sources, the plug-ins
# and the host layer of the Octave build. OCTAVE_ARCHIVE_SCRIPT is the script that make dist and
# the package test run.
set(package_dir ${CMAKE_BINARY_DIR}/octave-package)
list(JOIN EXACT_FLOAT_FLAGS " " PACKAGE_EXACT_FLAGS)
list(JOIN EXACT_FLOAT_FLAGS_I386 " " PACKAGE_EXACT_FLAGS_I386)
set(package_host ${HOST_SOURCES} ${OCTAVE_HOST_SOURCES})
set(PACKAGE_EXPORTS ${OCTAVE_EXPORTS})

# Every source the package compiles, and the directories whose headers it carries.
set(package_sources ${LIBRARY_SOURCES} ${package_host})
set(PACKAGE_PLUGINS "")
set(PACKAGE_RULES "")
foreach(name ${PLUGINS})
  list(APPEND package_sources ${${name}_SOURCES})
  string(REGEX REPLACE "\\.cpp" ".o" objects "${${name}_SOURCES}")
  list(JOIN objects " " objects)
  string(APPEND objects " $(HOST_OBJECTS)")
  if(${name}_LIBRARY)
    string(APPEND objects " libcluster.a")
  endif()
  string(APPEND PACKAGE_RULES "${name}.mex: ${objects} ${OCTAVE_EXPORTS}\n"
         "\t$(MKOCTFILE) --mex -o $@ $(filter %.o %.a,$^) $(EXPORTS)\n")
  string(APPEND PACKAGE_PLUGINS " ${name}.mex")
endforeach()
list(REMOVE_DUPLICATES package_sources)
set(package_dirs "")
foreach(source ${package_sources})
  get_filename_component(dir ${source} DIRECTORY)
  list(APPEND package_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES package_dirs)

string(REGEX REPLACE "\\.cpp" ".o" objects "${LIBRARY_SOURCES}")
list(JOIN objects " " PACKAGE_LIBRARY_OBJECTS)
string(REGEX REPLACE "\\.cpp" ".o" objects "${package_host}")
list(JOIN objects " " PACKAGE_HOST_OBJECTS)
list(TRANSFORM package_dirs PREPEND "-I" OUTPUT_VARIABLE includes)
list(JOIN includes " " PACKAGE_INCLUDES)
string(STRIP "${PACKAGE_PLUGINS}" PACKAGE_PLUGINS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Makefile.in ${package_dir}/Makefile @ONLY)

list(JOIN package_sources " " PACKAGE_SOURCES)
list(JOIN package_dirs " " PACKAGE_DIRS)
list(JOIN PLUGINS " " PACKAGE_NAMES)
set(PACKAGE_MAKEFILE ${package_dir}/Makefile)
set(OCTAVE_ARCHIVE_SCRIPT ${package_dir}/make-archive)
configure_file(${CMAKE_CURRENT_LIST_DIR}/make-archive.in ${OCTAVE_ARCHIVE_SCRIPT} @ONLY)
