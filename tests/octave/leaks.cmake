# Runs the three plug-in test scripts in Octave under valgrind and fails if any block that a
# plug-in allocated is lost: every error path must release its buffers before it raises.
set(log ${CMAKE_CURRENT_BINARY_DIR}/valgrind.log)
execute_process(
  COMMAND ${VALGRIND} --leak-check=full --show-leak-kinds=definite,possible --keep-debuginfo=yes --log-file=${log}
          ${OCTAVE_CLI} --norc --quiet --no-window-system --eval
          "addpath('${PLUGIN_DIR}', '${SCRIPTS}'); reference = 'true'; leak_cases"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "leak cases done")
  message(FATAL_ERROR "the leak cases did not run to the end (${rc}):\n${out}\n${err}")
endif()
file(READ ${log} text)
# One loss record per paragraph; a record whose stack passes through a plug-in is our leak.
string(REGEX REPLACE "\n==[0-9]+== *\n" ";" records "${text}")
set(leaks "")
foreach(record IN LISTS records)
  if(record MATCHES "(definitely|possibly) lost" AND record MATCHES "(avgpart|reppart|frontrank)\\.mex")
    string(APPEND leaks "${record}\n")
  endif()
endforeach()
if(leaks)
  message(FATAL_ERROR "blocks lost by the plug-ins:\n${leaks}")
endif()
string(REGEX MATCH "definitely lost: [^\n]*" summary "${text}")
message(STATUS "no plug-in leak; Octave's own summary: ${summary}")
