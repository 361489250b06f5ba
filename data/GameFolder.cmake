# Steps of the game-data build, run with cmake -P (see CMakeLists.txt here).
#   STEP=stage   copies the authored files into the pak's staging folder STAGE
#                (data/... under STAGE/data, play.url beside them at STAGE's root)
#   STEP=layout  lays out the runnable folder GAME: play.url, vhwb.dat, and the files the
#                game reads from disk only: the authored data/ files (texts, XML
#                trees), fonts/ (descriptors), particles/ (found by a folder
#                search) and music/ (played from disk)
cmake_minimum_required(VERSION 3.25)

function(copy_tree from to)
  file(GLOB_RECURSE files RELATIVE ${from} ${from}/*)
  foreach(file IN LISTS files)
    get_filename_component(folder ${to}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${from}/${file} ${to}/${file})
  endforeach()
endfunction()

if(STEP STREQUAL "stage")
  # A file removed from the sources leaves the staged data too.
  file(REMOVE_RECURSE ${STAGE}/data)
  file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*.xml ${SOURCE}/*.txt)
  foreach(file IN LISTS files)
    if(file MATCHES "CMakeLists\\.txt$")
      continue()
    endif()
    get_filename_component(folder ${STAGE}/data/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${SOURCE}/${file} ${STAGE}/data/${file})
  endforeach()
  file(COPY_FILE ${SOURCE}/play.url ${STAGE}/play.url)
elseif(STEP STREQUAL "layout")
  # Each folder is laid out afresh, so that nothing removed from the data set
  # lingers beside the program.
  file(MAKE_DIRECTORY ${GAME})
  foreach(folder data fonts particles music)
    file(REMOVE_RECURSE ${GAME}/${folder})
  endforeach()
  copy_tree(${STAGE}/data ${GAME}/data)
  copy_tree(${STAGE}/fonts ${GAME}/fonts)
  copy_tree(${STAGE}/particles ${GAME}/particles)
  if(EXISTS ${MUSIC})
    copy_tree(${MUSIC} ${GAME}/music)
  endif()
  file(COPY_FILE ${SOURCE}/play.url ${GAME}/play.url ONLY_IF_DIFFERENT)
  # The hardware test's list of refused 3-D devices, read from the program's folder.
  file(COPY_FILE ${SOURCE}/vhwb.dat ${GAME}/vhwb.dat ONLY_IF_DIFFERENT)
else()
  message(FATAL_ERROR "GameFolder.cmake: unknown STEP '${STEP}'")
endif()
