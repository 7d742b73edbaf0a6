# Starts (-D ACTION=start) or stops (-D ACTION=stop) a Wine session for the
# prefix in WINEPREFIX, with XDG_RUNTIME_DIR a private folder of its own:
# where that is unset, Wine 10 writes an error into the console the tests
# read, and where it is a desktop's, Wine would show windows there. What Wine leaves running writes to /dev/null, so it
# holds no test's output open. The server ends by itself a minute after its
# last client, should the stop never come. The Windows build's tests and the
# package check both run Wine through it.
function(run_quietly)
  execute_process(
    COMMAND ${ARGV}
    INPUT_FILE /dev/null
    OUTPUT_FILE /dev/null
    ERROR_FILE /dev/null COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(ACTION STREQUAL "start")
  # wineserver refuses a prefix that does not exist yet.
  file(MAKE_DIRECTORY "$ENV{WINEPREFIX}" "$ENV{XDG_RUNTIME_DIR}")
  file(CHMOD "$ENV{XDG_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ
       OWNER_WRITE OWNER_EXECUTE)
  run_quietly("${WINESERVER}" --persistent=60)
  run_quietly("${WINE}" wineboot --init)
elseif(ACTION STREQUAL "stop")
  run_quietly("${WINESERVER}" --kill)
  run_quietly("${WINESERVER}" --wait)
else()
  message(FATAL_ERROR "usage: cmake -D ACTION=start|stop -P wine_session.cmake")
endif()
