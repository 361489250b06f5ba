# The replay's own checks (registered by fuzz/Replay.cmake as fuzz_replay_checks):
# a replay fails on an empty or missing corpus, and on an input that holds more
# than its 256 MB of heap, naming it; inputs within the bound pass, each measured
# from what was held before it. Run as
#   cmake -DPROGRAM=<fuzz_replay> -DFOLDER=<scratch folder> -P ReplayChecks.cmake
# with the replay's own target, which holds as many megabytes as an input names.
set(target replay-check-held-megabytes)
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/empty ${FOLDER}/only_a_folder/sub)
file(WRITE ${FOLDER}/past/input_300 "300")
file(WRITE ${FOLDER}/just_past/input_257 "257")
file(WRITE ${FOLDER}/within/input_a "250")
file(WRITE ${FOLDER}/within/input_b "250")
file(WRITE ${FOLDER}/within/input_c "250")

# corpus | exit code: 0, or anything else | a text its output must hold
set(cases
  "empty|failure|the corpus ${FOLDER}/empty holds no file to replay"
  "missing|failure|the corpus ${FOLDER}/missing holds no file to replay"
  "only_a_folder|failure|holds no file to replay"
  "past|failure|fuzz_replay: the input input_300 holds more than 256 MB of heap, at this allocation:"
  "just_past|failure|fuzz_replay: the input input_257 holds more than 256 MB of heap"
  "within|0|3 inputs replayed")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 corpus)
  list(GET fields 1 expected)
  list(GET fields 2 text)
  execute_process(COMMAND ${PROGRAM} ${target} ${FOLDER}/${corpus} ${FOLDER}/work
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(expected STREQUAL "0" AND NOT code STREQUAL "0")
    string(APPEND failures "corpus ${corpus}: failed (${code}) where it should pass:\n${said}\n")
  elseif(NOT expected STREQUAL "0" AND code STREQUAL "0")
    string(APPEND failures "corpus ${corpus}: passed where it should fail:\n${said}\n")
  endif()
  string(FIND "${said}" "${text}" at)
  if(at EQUAL -1)
    string(APPEND failures "corpus ${corpus}: the output does not say \"${text}\":\n${said}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${FOLDER})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH cases count)
message("fuzz_replay's checks: ${count} cases held")
