# How the tests reach a program built here. add_program_test makes a test
# that starts a target's program through the launcher (Wine for Windows,
# qemu-user for other Linux machines, Valgrind for memcheck, or nothing), with everything such
# a test needs; the tests of other things (install layout, lint, the page's
# rendering) are plain add_test calls and get none of it.

set(AGE_CALCULATOR_TEST_LAUNCHER
    "${CMAKE_CROSSCOMPILING_EMULATOR}"
    CACHE STRING "Command (a list) put before every test program")
if(CMAKE_CROSSCOMPILING AND NOT AGE_CALCULATOR_TEST_LAUNCHER)
  message(FATAL_ERROR "The tests of a cross build run under an emulator, and "
                      "none was found (Wine for Windows, qemu-user for other Linux machines)")
endif()

if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # Wine runs in a prefix of its own inside the build directory. Its server
  # and services outlive a run and keep the output of whatever started them
  # open, which would stall every test that captures output: so one session
  # serves all tests, started first with its output sent to /dev/null and
  # stopped at the end.
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "Wine not found: the Windows build's tests run under it")
  endif()
  find_program(WINESERVER wineserver REQUIRED)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/wine-environment wine_environment
       REGEX "^[A-Z]")
  list(TRANSFORM wine_environment REPLACE "=FOLDER/" "=${CMAKE_CURRENT_BINARY_DIR}/")
  foreach(action IN ITEMS start stop)
    add_test(NAME wine_${action}
             COMMAND ${CMAKE_COMMAND} -D ACTION=${action}
                     -D WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
                     -D WINESERVER=${WINESERVER} -P
                     ${CMAKE_CURRENT_SOURCE_DIR}/wine_session.cmake)
    set_tests_properties(wine_${action} PROPERTIES ENVIRONMENT
                                                   "${wine_environment}")
  endforeach()
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# add_program_test(NAME PROGRAM target [DRIVER words...])
# Runs: DRIVER words, the launcher, the target's file. A driver is a script
# that takes the command starting the program as its last arguments. Exit
# status 77 means the test cannot run here: CTest shows it as skipped.
function(add_program_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM" "DRIVER")
  add_test(NAME ${name} COMMAND ${arg_DRIVER} ${AGE_CALCULATOR_TEST_LAUNCHER}
                                $<TARGET_FILE:${arg_PROGRAM}>)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS
                                          runs_program)
  if(DEFINED wine_environment)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine
                                            ENVIRONMENT "${wine_environment}")
  endif()
endfunction()

# A check whose tool is missing here still shows, as skipped, with the reason.
function(add_skipped_test name reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
endfunction()
