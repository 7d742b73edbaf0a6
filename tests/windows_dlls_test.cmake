# Fails when the Windows program (PROGRAM) imports a DLL that Windows does not
# ship itself (the "system DLLs" of cmake/platforms.json), such as the MinGW
# C++ runtime: users get one file to run.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../cmake/platforms.json platforms)
string(JSON system_dlls GET "${platforms}" packages windows "system DLLs")
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "${OBJDUMP} listed no imported DLL at all")
endif()
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower MATCHES "^${system_dlls}$")
    message(FATAL_ERROR "${PROGRAM} needs ${dll}, which Windows does not ship")
  endif()
endforeach()
