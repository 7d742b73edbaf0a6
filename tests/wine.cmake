# The Windows build's tests run under Wine, in a prefix of their own inside
# the build directory so that nothing depends on the user's home.
#
# Wine's server and background services outlive a run and keep the output of
# whatever started them open, which would stall every test that captures a
# run's output. So one session serves all tests: started first with its
# output sent to /dev/null, and stopped at the end.

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "Wine not found: the Windows build's tests run under it")
endif()
find_program(WINESERVER wineserver REQUIRED)

foreach(action IN ITEMS start stop)
  add_test(NAME wine_${action}
           COMMAND ${CMAKE_COMMAND} -D ACTION=${action}
                   -D WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
                   -D WINESERVER=${WINESERVER} -P
                   ${CMAKE_CURRENT_SOURCE_DIR}/wine_session.cmake)
endforeach()
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

get_property(all_tests DIRECTORY PROPERTY TESTS)
set_tests_properties(
  ${all_tests}
  PROPERTIES ENVIRONMENT
             "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine;WINEDEBUG=-all")
list(REMOVE_ITEM all_tests wine_start wine_stop)
set_tests_properties(${all_tests} PROPERTIES FIXTURES_REQUIRED wine)

add_test(NAME windows_dlls
         COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP}
                 -D PROGRAM=$<TARGET_FILE:age_calculator> -P
                 ${CMAKE_CURRENT_SOURCE_DIR}/windows_dlls_test.cmake)
