# Makes a release: every package workflow preset, built afresh, into
# build/dist/, with build/dist/SHA256SUMS in the form sha256sum -c reads.
#
#   cmake -P packaging/dist.cmake
#
# The packages are reproducible: the same commit gives the same bytes in any
# folder, at any time, under any umask, time zone and locale. Times come from
# the release date in cmake/release.cmake; what the caller's umask, time zone and
# locale would leak into archive headers is fixed here.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(dist_dir ${source_dir}/build/dist)

include(${source_dir}/cmake/release.cmake)
include(${source_dir}/cmake/release-date.cmake)
release_date_parts(${AGE_CALCULATOR_RELEASE_DATE} release)
math(EXPR epoch "${release_epoch_days} * 86400")

set(ENV{SOURCE_DATE_EPOCH} ${epoch})
set(ENV{TZ} UTC)
set(ENV{LC_ALL} C)
unset(ENV{LANG})
unset(ENV{LANGUAGE})

execute_process(COMMAND ${CMAKE_COMMAND} --workflow --list-presets
                WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE listing
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\"package-[^\"]+\"" presets "${listing}")
list(TRANSFORM presets REPLACE "\"" "")

file(REMOVE_RECURSE ${dist_dir})
set(packages)
foreach(preset IN LISTS presets)
  message(STATUS "dist: ${preset}")
  # Afresh, so nothing of an earlier build under another umask remains.
  file(REMOVE_RECURSE ${source_dir}/build/${preset})
  execute_process(
    COMMAND sh -c "umask 022 && exec \"$0\" --workflow --preset ${preset}"
            ${CMAKE_COMMAND}
    WORKING_DIRECTORY ${source_dir} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB made LIST_DIRECTORIES false
       ${source_dir}/build/${preset}/*.deb ${source_dir}/build/${preset}/*.rpm
       ${source_dir}/build/${preset}/*.tar.gz ${source_dir}/build/${preset}/*.zip)
  list(LENGTH made count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "dist: ${preset} made ${count} packages: ${made}")
  endif()
  file(COPY ${made} DESTINATION ${dist_dir})
  get_filename_component(name ${made} NAME)
  list(APPEND packages ${name})
endforeach()

list(SORT packages)
set(sums "")
foreach(name IN LISTS packages)
  file(SHA256 ${dist_dir}/${name} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${dist_dir}/SHA256SUMS "${sums}")
message(STATUS "dist: ${dist_dir}\n${sums}")
