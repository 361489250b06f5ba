# Runs the program with -crash (or the OPTION given), its folder one holding only
# the link file, from another folder, and checks its "crash.txt": written in the
# program's folder, not in the folder it was started from, holding each of the
# EXPECTED lines (a list; by default those of -crash's access fault), and that the
# fatal-error window was shown, by the main thread.
if(NOT DEFINED OPTION)
  set(OPTION -crash)
endif()
if(NOT DEFINED EXPECTED)
  set(EXPECTED "Exception: Access Violation (code 0xc0000005)" "Module: reefcast" "Logical Address: "
    "RaiseAccessFault" "RIP:" "System: ")
endif()
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/elsewhere)
# The game starts only beside its link file.
file(WRITE ${FOLDER}/play.url "[InternetShortcut]\nURL=https://example.org/\n")
set(ENV{XDG_DATA_HOME} ${FOLDER}/data)
set(ENV{XDG_CONFIG_HOME} ${FOLDER}/config)
# The sanitizer neither handles the fault nor gives threads an alternate stack:
# the program's own handler, on the program's own alternate stacks, reports it.
set(ENV{ASAN_OPTIONS} "handle_segv=0:use_sigaltstack=0:detect_leaks=0")
execute_process(COMMAND ${PROGRAM} -changedir=${FOLDER} ${OPTION} WORKING_DIRECTORY ${FOLDER}/elsewhere RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 100)
if(result EQUAL 0)
  message(FATAL_ERROR "reefcast ${OPTION} ended normally")
endif()
if(EXISTS ${FOLDER}/elsewhere/crash.txt)
  message(FATAL_ERROR "crash.txt was written in the folder the program was started from")
endif()
if(NOT EXISTS ${FOLDER}/crash.txt)
  message(FATAL_ERROR "no crash.txt in the program's folder; output: ${errors}")
endif()
file(READ ${FOLDER}/crash.txt report)
foreach(expected IN LISTS EXPECTED)
  string(FIND "${report}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "crash.txt lacks \"${expected}\":\n${report}")
  endif()
endforeach()
# The crash window is the main thread's, whichever thread faulted.
string(FIND "${errors}" "called off the main thread" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the crash window was shown off the main thread:\n${errors}")
endif()
string(FIND "${errors}" "Fatal Error!" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the fatal-error window was not shown:\n${errors}")
endif()
