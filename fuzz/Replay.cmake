# The fuzz corpora replayed in the sanitized test build (included by
# tests/CMakeLists.txt): every fuzz target's source is compiled with gcc into one
# program, fuzz_replay, its input function renamed after the target, and each
# target's corpus fuzz/corpus/<target>/ is replayed by a test of its own,
# fuzz_replay.<target>, labelled "whole". A target without a corpus folder, or
# with an empty one, fails its test; fuzz_replay_checks checks the replay itself
# (fuzz/ReplayChecks.cmake). See fuzz/ReplayMain.cpp and docs/fuzzing.md.
if(NOT REEFCAST_SANITIZE)
  # The replay's memory bound is kept by the sanitizer allocator's hooks.
  return()
endif()
set(fuzz_folder ${PROJECT_SOURCE_DIR}/fuzz)
file(GLOB replay_sources CONFIGURE_DEPENDS ${fuzz_folder}/Fuzz*.cpp)
set(replay_declarations "")
set(replay_table "")
set(replay_targets "")
foreach(source IN LISTS replay_sources)
  get_filename_component(name ${source} NAME_WE)
  string(REPLACE "Fuzz" "" format ${name})
  string(TOLOWER ${format} format)
  list(APPEND replay_targets ${format})
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS
    "LLVMFuzzerTestOneInput=ReplayInput_${format};LLVMFuzzerInitialize=ReplayInitialize_${format}")
  string(APPEND replay_declarations
    "extern \"C\" int ReplayInput_${format}(const uint8_t* data, size_t size);\n"
    "extern \"C\" [[gnu::weak]] int ReplayInitialize_${format}(int* argc, char*** argv);\n")
  string(APPEND replay_table "    { \"${format}\", &ReplayInput_${format}, &ReplayInitialize_${format} },\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay_files/ReplayTargets.inc CONTENT
  "${replay_declarations}\nconstexpr ReplayTarget kReplayTargets[] = {\n${replay_table}};\n")

add_executable(fuzz_replay ${fuzz_folder}/ReplayMain.cpp ${replay_sources})
target_include_directories(fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR} ${fuzz_folder}
  ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay_files)
target_link_libraries(fuzz_replay PRIVATE game_levels game_screens game_board game_app framework_display
  framework_resources framework_diagnostics framework_audio framework_graphics framework_core framework_platform)

foreach(format IN LISTS replay_targets)
  add_test(NAME fuzz_replay.${format}
    COMMAND fuzz_replay ${format} ${fuzz_folder}/corpus/${format} ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay_files/work)
  set_tests_properties(fuzz_replay.${format} PROPERTIES ENVIRONMENT "REEFCAST_PLATFORM=headless"
    TIMEOUT 300 LABELS whole)
endforeach()
add_test(NAME fuzz_replay_checks COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:fuzz_replay>
  -DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay_files/checks -P ${fuzz_folder}/ReplayChecks.cmake)
set_tests_properties(fuzz_replay_checks PROPERTIES TIMEOUT 300 LABELS whole)
