# Writes the MATLAB archive OUTDIR/partrank-matlab-VERSION.zip: one folder with the 64-bit
# plug-ins of MATLAB64_DIR, the 32-bit ones of MATLAB32_DIR when that is given, the help file of
# every plug-in and a README.txt that says how to install them. The files carry the date of the
# last commit and go in sorted order, so the same plug-ins give the same archive.
#   cmake -DVERSION=... -DSOURCE=... -DOUTDIR=... -DMATLAB64_DIR=... [-DMATLAB32_DIR=...]
#         -DPLUGINS="avgpart;reppart;frontrank" -P cmake/matlab-archive.cmake
find_program(ZIP zip REQUIRED)
set(name partrank-matlab-${VERSION})
set(stage ${OUTDIR}/matlab-archive)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${name})

set(kinds mexa64)
if(MATLAB32_DIR)
  list(APPEND kinds mexglx)
endif()
foreach(plugin ${PLUGINS})
  foreach(kind ${kinds})
    if(kind STREQUAL "mexa64")
      set(file ${MATLAB64_DIR}/${plugin}.mexa64)
    else()
      set(file ${MATLAB32_DIR}/${plugin}.mexglx)
    endif()
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing: build the plug-ins first")
    endif()
    file(COPY ${file} DESTINATION ${stage}/${name})
  endforeach()
  file(COPY ${SOURCE}/${plugin}/${plugin}.m DESTINATION ${stage}/${name})
endforeach()

if(MATLAB32_DIR)
  set(files32 "\n  *.mexglx  32-bit MATLAB on i386 Linux (R14 to R2012a), for old installations")
endif()
file(WRITE ${stage}/${name}/README.txt
"partrank ${VERSION} for MATLAB

avgpart (k-means), reppart (k-medoids) and frontrank (Pareto fronts), compiled:
  *.mexa64  64-bit MATLAB on x86_64 Linux (R2006b and later; glibc 2.17 or later)${files32}
  *.m       the help of each function

Install:
  unzip ${name}.zip -d ~/matlab

then in MATLAB:
  addpath('~/matlab/${name}')
  help avgpart

(savepath keeps the folder on the path for later sessions.)
")

execute_process(COMMAND git -C ${SOURCE} log -1 --format=%cs
                OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT date)
  string(TIMESTAMP date "%Y-%m-%d" UTC)
endif()
file(GLOB entries RELATIVE ${stage} ${stage}/${name}/*)
list(SORT entries)
execute_process(COMMAND touch -d "${date} 00:00Z" ${stage}/${name} ${entries}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUTDIR}/${name}.zip)
execute_process(COMMAND ${ZIP} -q -X ${OUTDIR}/${name}.zip ${name}/ ${entries}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(STATUS "${OUTDIR}/${name}.zip")
