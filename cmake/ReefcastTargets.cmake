# Helpers that keep every folder's build file short: a library is the sources of
# its folder, a test program is the test files of its folder.

# reefcast_library(<target> [SOURCES_FROM <dir>...] [EXCLUDE <file>...] [DEPS <target>...])
# Builds a static library from every .cpp file directly inside the current folder
# (and inside each extra folder named by SOURCES_FROM), less the files EXCLUDE names.
function(reefcast_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES_FROM;DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  foreach(dir IN LISTS ARG_SOURCES_FROM)
    file(GLOB extra CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${extra})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# reefcast_tests(<target> DEPS <target>...)
# Builds one GoogleTest program from every .cpp file in the current folder and
# registers each test case with CTest by name, labelled with the program's name.
function(reefcast_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} reefcast_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "REEFCAST_PLATFORM=headless" LABELS ${target})
endfunction()
