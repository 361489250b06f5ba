# Helpers that keep every folder's build file short: a library is the sources of
# its folder, a test program is the test files of its folder.

# reefcast_library(<target> [SOURCES_FROM <dir>...] [ONLY <file>...] [EXCLUDE <file>...] [DEPS <target>...])
# Builds a static library from every .cpp file directly inside the current folder
# (and inside each extra folder named by SOURCES_FROM), less the files EXCLUDE names.
# ONLY names the folder's files to take instead of all of them.
function(reefcast_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES_FROM;ONLY;DEPS;EXCLUDE" ${ARGN})
  if(ARG_ONLY)
    list(TRANSFORM ARG_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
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
  set_property(GLOBAL APPEND PROPERTY REEFCAST_LIBRARY_TARGETS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# Time limits of the test command's runs (ctest's TIMEOUT, in seconds), so that a
# run that hangs fails by its name in place of holding its stage: a program's
# whole run (or one shard of it) and a case or X stage run on its own. Several
# times the longest measured on two busy processors under AddressSanitizer (see
# docs/performance.md). Inside a program each case has a limit of its own as
# well (REEFCAST_CASE_TIMEOUT, tests/support/RunRules.h), which ends a whole
# run that hangs naming the case.
set(REEFCAST_WHOLE_RUN_TIMEOUT 2400)
set(REEFCAST_CASE_RUN_TIMEOUT 1200)

# reefcast_tests(<target> DEPS <target>...)
# Builds one GoogleTest program from every .cpp file in the current folder and
# registers the whole program with CTest as <target>.whole, labelled "whole":
# all of its tests in one process, in their order, so that what one test leaves
# behind for the next fails. The build folder's tests are the test command's
# stages and nothing else, so a plain ctest there runs every case once.
# Each test case is registered on its own as well, by name and in a process of
# its own, labelled with the program's name, in a CTest folder of its own,
# <build>/cases, for running one test or one program's tests alone:
#   ctest --test-dir build/asan/cases -L test_game_app
#   ctest --test-dir build/asan/cases -R '^MenuRepaintTest\.'
# reefcast_tests(<target> ... WHOLE_SHARDS <n>)
# A long program runs in n processes in place of one (<target>.whole.0 to
# .whole.<n-1>), each running every n-th test in the program's order (GoogleTest's
# sharding), so the longest of them is not the whole suite's critical path.
# reefcast_tests(<target> ... ON_3D <gtest filter>)
# A game program's cases matched by the filter are registered a second time,
# named with the suffix ".3d" and labelled "3d", run with the headless 3-D device:
# the game's flows drawn through the display's 3-D path.
# reefcast_tests(<target> ... X_ONLY <gtest filter>)
# The cases matched need a real X server: they are left out of the headless runs
# (the whole program and its cases one by one) and run only in the program's X
# stages (reefcast_x_test), where a case that cannot run fails.
# reefcast_tests(<target> ... ON_16BIT <gtest filter>)
# The cases matched are registered once more, named with the suffix ".16bit",
# on a headless desktop 16 bits deep. A full-screen game draws at the 32 bits it
# asks for there: the game's fixtures (which start the headless platform
# themselves) switch the game to a window, which takes the desktop's 5-6-5
# pixels, and fail a test whose frames were not 16 bits deep.
function(reefcast_tests target)
  cmake_parse_arguments(ARG "" "ON_3D;ON_16BIT;WHOLE_SHARDS;X_ONLY" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  # The test files are compiled eight at a time, each eight as one translation
  # unit (a unity build): the headers they share are read and their templates
  # made once for the eight, which halves the test files' compile time. A file
  # is written to be compiled beside others: what it keeps to itself goes in an
  # unnamed namespace under names the folder's other files do not use (the test
  # command checks the units built: tools/check-unity-names.py). A file
  # that includes the X or SDL headers, whose macros and names (Font, None,
  # Status) would reach the files after it, is compiled alone.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A test fixture in an unnamed namespace is the base of its tests' classes; in
  # a unity build GCC takes each file for a header and warns of that.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  # Every function a test file defines is emitted, called or not, so that the
  # check of the units (tools/check-unity-names.py, on the sanitized build) sees
  # a helper that a call bound to another file's helper of the same name left
  # unused.
  if(REEFCAST_SANITIZE)
    target_compile_options(${target} PRIVATE -fkeep-static-functions)
  endif()
  # Looked for once the folder has added any other sources to the program.
  # (A deferred call's arguments are read when it runs: the name goes in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL reefcast_compile_window_system_files_alone [[${target}]])")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} reefcast_test_main reefcast_test_support GTest::gtest)
  # One value per property: a list would be split into property names on its way
  # through the test discovery.
  set(display_3d "REEFCAST_HEADLESS_3D=reset:")
  if(target MATCHES "^test_game_")
    # The game's flows are played through the software display path, many
    # times faster than the software 3-D device; a chosen few run on the 3-D
    # path as well (ON_3D).
    set(display_3d "REEFCAST_HEADLESS_3D=set:0")
  endif()
  set(headless_filter "*")
  set(headless_arguments "")
  if(ARG_X_ONLY)
    set(headless_filter "-${ARG_X_ONLY}")
    set(headless_arguments "--gtest_filter=-${ARG_X_ONLY}")
  endif()
  # Each case is registered under GoogleTest's own name (NO_PRETTY_VALUES: not
  # under its parameter's printed value, which may hold an address and differ
  # from build to build). Their environment is set where the cases folder
  # includes them (reefcast_write_cases_folder).
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "${headless_filter}"
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT_MODIFICATION "${display_3d}" LABELS ${target} TIMEOUT ${REEFCAST_CASE_RUN_TIMEOUT})
  reefcast_move_discovered_tests_to_cases(${target})
  # The whole program once more, all of its tests in one process in their order
  # and with its default environment: what one test leaves behind for the next
  # (process-wide tables, caches, statics) shows only there. Labelled "whole";
  # its high cost makes ctest start these long runs first.
  if(ARG_WHOLE_SHARDS)
    math(EXPR last_shard "${ARG_WHOLE_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      add_test(NAME ${target}.whole.${shard} COMMAND ${target} ${headless_arguments})
      set_tests_properties(${target}.whole.${shard} PROPERTIES
        ENVIRONMENT "REEFCAST_PLATFORM=headless;GTEST_TOTAL_SHARDS=${ARG_WHOLE_SHARDS};GTEST_SHARD_INDEX=${shard}"
        ENVIRONMENT_MODIFICATION "${display_3d}" LABELS whole COST 10000 TIMEOUT ${REEFCAST_WHOLE_RUN_TIMEOUT})
    endforeach()
  else()
    add_test(NAME ${target}.whole COMMAND ${target} ${headless_arguments})
    set_tests_properties(${target}.whole PROPERTIES ENVIRONMENT "REEFCAST_PLATFORM=headless"
      ENVIRONMENT_MODIFICATION "${display_3d}" LABELS whole COST 10000 TIMEOUT ${REEFCAST_WHOLE_RUN_TIMEOUT})
  endif()
  if(ARG_ON_16BIT)
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_ON_16BIT}"
      TEST_SUFFIX ".16bit"
      TEST_LIST ${target}_16BIT_TESTS
      NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "REEFCAST_HEADLESS_DEPTH=16" ENVIRONMENT_MODIFICATION "${display_3d}"
        LABELS 16bit COST 5000 TIMEOUT ${REEFCAST_CASE_RUN_TIMEOUT})
  endif()
  if(ARG_ON_3D)
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_ON_3D}"
      TEST_SUFFIX ".3d"
      TEST_LIST ${target}_3D_TESTS
      NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "REEFCAST_PLATFORM=headless" ENVIRONMENT_MODIFICATION "REEFCAST_HEADLESS_3D=set:1"
        LABELS 3d COST 5000 TIMEOUT ${REEFCAST_CASE_RUN_TIMEOUT})
  endif()
endfunction()

# A test program's files that include the X or SDL headers are left out of its
# unity build (see reefcast_tests).
function(reefcast_compile_window_system_files_alone target)
  get_target_property(sources ${target} SOURCES)
  foreach(file IN LISTS sources)
    file(STRINGS ${file} window_system_includes
      REGEX "^#include [<\"](X11/|SDL|framework/platform/sdl/|tests/framework/display/(SdlWindowFixture|SeatWindow))")
    if(window_system_includes)
      set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The cases gtest_discover_tests has just registered in the current folder are
# moved to the cases folder: the discovery names the file that registers them,
# once the program is built, in the folder's TEST_INCLUDE_FILES; the file sets
# the list <target>_TESTS of their names.
function(reefcast_move_discovered_tests_to_cases target)
  get_property(files DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK files discovered)
  if(NOT discovered MATCHES "_include\\.cmake$")
    message(FATAL_ERROR "No test discovery to move to the cases folder (found '${discovered}')")
  endif()
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${files})
  set_property(GLOBAL APPEND PROPERTY REEFCAST_CASE_FILES ${discovered})
  set_property(GLOBAL APPEND PROPERTY REEFCAST_CASE_PROGRAMS ${target})
endfunction()

# reefcast_write_cases_folder(): called once every test program is registered.
# Writes <build>/cases/CTestTestfile.cmake, which registers every case of every
# test program on its own (see reefcast_tests). A case runs there headless and
# under the test command's rules whatever the shell sets: a case that is skipped,
# or cannot run here, fails alone as it fails in its stage
# (REEFCAST_TESTS_MUST_RUN=1; tests/support/RunRules.h). The environment is set
# here, not through the discovery, which splits a list into property names.
function(reefcast_write_cases_folder)
  get_property(files GLOBAL PROPERTY REEFCAST_CASE_FILES)
  get_property(programs GLOBAL PROPERTY REEFCAST_CASE_PROGRAMS)
  string(CONCAT text "# Every case of every test program on its own, in a process of its own, labelled\n"
    "# with its program's name, headless and failing a skip (written by reefcast_write_cases_folder).\n")
  foreach(file program IN ZIP_LISTS files programs)
    string(APPEND text "include(\"${file}\")\n"
      "if(${program}_TESTS)\n"
      "  set_tests_properties(\${${program}_TESTS} PROPERTIES\n"
      "    ENVIRONMENT \"REEFCAST_PLATFORM=headless;REEFCAST_TESTS_MUST_RUN=1\")\n"
      "endif()\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cases/CTestTestfile.cmake CONTENT "${text}" @ONLY)
endfunction()

# reefcast_x_test(<target> <stage> FILTER <gtest filter> [SCREEN <WxHxD>] [NO_SHM] [OPENBOX] [TSAN])
# Runs the cases of a test program that the filter matches, in one process, on a
# virtual X display of their own (tests/support/on-x-display.sh): without the
# shared-memory extension (NO_SHM), under the openbox window manager (OPENBOX).
# Registered as <target>.x.<stage>, labelled "x", and "x-tsan" as well with TSAN
# for the ThreadSanitizer build's run. A case that finds no server to test on
# fails there, and so does a filter that names no case.
function(reefcast_x_test target stage)
  cmake_parse_arguments(ARG "NO_SHM;OPENBOX;TSAN" "FILTER;SCREEN" "" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set(options "")
  if(ARG_SCREEN)
    list(APPEND options --screen ${ARG_SCREEN})
  endif()
  if(ARG_NO_SHM)
    list(APPEND options --no-shm)
  endif()
  if(ARG_OPENBOX)
    list(APPEND options --openbox)
  endif()
  set(labels x)
  if(ARG_TSAN)
    list(APPEND labels x-tsan)
  endif()
  add_test(NAME ${target}.x.${stage}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/support/on-x-display.sh ${options} -- $<TARGET_FILE:${target}>
      "--gtest_filter=${ARG_FILTER}")
  set_tests_properties(${target}.x.${stage} PROPERTIES LABELS "${labels}" COST 8000
    TIMEOUT ${REEFCAST_CASE_RUN_TIMEOUT})
endfunction()

# The project's libraries in layers: a library links only libraries of lower
# layers, so the graph has no cycle and each layer can be built and tested without
# the ones above it. Siblings of one layer do not link each other.
set(REEFCAST_LAYERS
  framework_platform 0
  framework_core_base 10
  framework_diagnostics 15 # uses the common functions; the display traces through it
  framework_rasterizer 10
  framework_graphics 20
  framework_display 30
  framework_audio 30
  framework_resources 30
  framework_widgets 35 # may draw on display images
  framework_core 40
  game_app 50 # the application and the game's services
  game_board 52 # cells, the cell manager and the board base class
  game_screens 54 # screens and dialogs, some of which call the board
  game_levels 56 # the level kinds, which derive from the board and open dialogs
  tools_plain_player 60) # plays the levels, for the tests and the win-rate tool

# reefcast_check_layers(): called once every target exists. Fails the configure
# step when one of the project's libraries links a library of its own layer or
# above, or when a library has no layer. Targets named in
# REEFCAST_LAYERING_EXCEPTIONS are left out while they are being reworked.
function(reefcast_check_layers)
  set(ranks ${REEFCAST_LAYERS})
  set(errors "")
  while(ranks)
    list(POP_FRONT ranks target rank)
    set(rank_of_${target} ${rank})
  endwhile()
  get_property(folders GLOBAL PROPERTY REEFCAST_LIBRARY_TARGETS)
  foreach(target IN LISTS folders)
    if(target IN_LIST REEFCAST_LAYERING_EXCEPTIONS)
      continue()
    endif()
    if(NOT DEFINED rank_of_${target})
      string(APPEND errors "  ${target} has no layer in REEFCAST_LAYERS\n")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(NOT TARGET ${link} OR NOT DEFINED rank_of_${link})
        continue()
      endif()
      if(NOT rank_of_${link} LESS rank_of_${target})
        string(APPEND errors "  ${target} (layer ${rank_of_${target}}) links ${link} (layer ${rank_of_${link}})\n")
      endif()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Libraries must link only downward:\n${errors}")
  endif()
endfunction()

# reefcast_pixel_loops(<file>...)
# The folder's files named hold the pixel loops that every frame of the game's
# tests runs through: the sanitized test builds compile them at -O2 in place of
# REEFCAST_TEST_OPTIMIZATION, at which they took most of the tests' time. Called
# after any other options are set on the files.
function(reefcast_pixel_loops)
  if(REEFCAST_SANITIZE OR REEFCAST_TSAN)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -O2)
  endif()
endfunction()
