# Installs the build into a fresh prefix and checks that the console tool and
# its manual page land where users and man look for them (EXPECTED, a list of
# paths under the prefix); then removes the install as the README says, from
# install_manifest.txt, and checks that no installed file is left.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
foreach(installed IN LISTS EXPECTED)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "cmake --install did not lay out ${installed}")
  endif()
endforeach()

execute_process(COMMAND sh -c "xargs -d '\\n' rm -f -- < install_manifest.txt"
                WORKING_DIRECTORY "${BUILD_DIR}" COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE left LIST_DIRECTORIES false "${PREFIX}/*")
if(left)
  message(FATAL_ERROR "removing the files in install_manifest.txt left ${left}")
endif()
