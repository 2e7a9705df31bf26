# add_entry_points(kind suffix directory hostobjects [library...]): the three plug-ins as MODULE
# targets avgpart_<kind>, reppart_<kind> and frontrank_<kind>, named avgpart<suffix> and so on in
# directory beside their help files. Each is its entry point over the host layer hostobjects (an
# object library), with the given libraries; avgpart and reppart carry their own static copy of
# the clustering library, so the plug-ins never share the random generator's state. The version
# script exports only mexFunction and mexVersion (node MEX), and -Bsymbolic binds every call
# inside a plug-in to the plug-in's own code.
function(add_entry_points kind suffix directory hostobjects)
  foreach(name avgpart reppart frontrank)
    set(target ${name}_${kind})
    if(name STREQUAL "frontrank")
      add_library(${target} MODULE frontrank/frontrank.cpp frontrank/fronts.cpp
                  ${COMMON_DIR}/parallel.cpp $<TARGET_OBJECTS:${hostobjects}>)
      # The sorting shares common/ with the library (threads, instruction sets), not its code.
      target_include_directories(${target} PRIVATE ${COMMON_DIR})
      target_link_libraries(${target} PRIVATE ${CLUSTER_THREAD_LIBRARIES})
    else()
      add_library(${target} MODULE ${name}/${name}.cpp $<TARGET_OBJECTS:${hostobjects}>)
      target_link_libraries(${target} PRIVATE cluster_static)
    endif()
    target_link_libraries(${target} PRIVATE ${hostobjects} ${ARGN})
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ${suffix} OUTPUT_NAME ${name}
      LIBRARY_OUTPUT_DIRECTORY ${directory} LINK_DEPENDS ${PROJECT_SOURCE_DIR}/host/mex.map)
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/host/mex.map)
    configure_file(${PROJECT_SOURCE_DIR}/${name}/${name}.m ${directory}/${name}.m COPYONLY)
  endforeach()
endfunction()
