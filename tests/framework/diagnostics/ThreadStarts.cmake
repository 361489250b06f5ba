# Fails, naming the places, when the program's code starts a thread anywhere but
# through platform::StartThread (framework/platform/posix/Threads.cpp): a thread
# started elsewhere has no alternate stack, and an overflow of its stack would end
# the program without a report.
file(GLOB_RECURSE sources ${SOURCE}/framework/*.cpp ${SOURCE}/framework/*.h ${SOURCE}/game/*.cpp ${SOURCE}/game/*.h)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "/framework/platform/(posix/Threads\\.cpp|Threads\\.h)$")
    continue()
  endif()
  file(STRINGS ${source} lines REGEX
    "std::thread[ \t]*[({]|std::thread[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*[({]|std::jthread|std::async|pthread_create|SDL_CreateThread")
  if(lines)
    string(APPEND found "${source}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "threads started without platform::StartThread:\n${found}")
endif()
