# cmake -DPROGRAM=<winrate> -DFOLDER=<scratch folder> -P WinrateFailsLoudly.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/temp)

# Workers that cannot make their folders die before playing: the program fails
# and says why, after a table of no games.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${FOLDER}/missing
  ${PROGRAM} -levels=0 -think=0 -grids=2 -jobs=2
  RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 300)
message("Workers without a folder: exit ${code}\n${output}${errors}")
if(NOT code EQUAL 1)
  message(FATAL_ERROR "winrate exited with '${code}' when its workers died; 1 expected")
endif()
foreach(expected "a worker has no folder for its games' settings" "worker [0-9]+ failed with exit status 1"
    "2 of 2 games were not played" "they are not a measure")
  if(NOT errors MATCHES "${expected}")
    message(FATAL_ERROR "winrate did not say '${expected}'")
  endif()
endforeach()

# One game played: the program passes and counts it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${FOLDER}/temp
  ${PROGRAM} -levels=0 -think=0 -grids=1 -jobs=1
  RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 300)
message("One game: exit ${code}\n${output}${errors}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "winrate exited with '${code}' on one game played; 0 expected")
endif()
if(NOT output MATCHES "\\| +1/1 ")
  message(FATAL_ERROR "winrate did not count the one game as won")
endif()
