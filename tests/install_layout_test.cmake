# Installs the build into a fresh prefix and checks that the console tool and
# its manual page land where users and man look for them (EXPECTED, a list of
# paths under the prefix).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
foreach(installed IN LISTS EXPECTED)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "cmake --install did not lay out ${installed}")
  endif()
endforeach()
