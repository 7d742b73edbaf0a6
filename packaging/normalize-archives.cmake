# Run by CPack after it has made an archive: rewrites each in a fixed order
# with fixed owners, modes and times (age_calculator_tools/archives.py), since CPack
# stores them as the file system lists them.
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CPACK_AGE_CALCULATOR_PYTHON} -m age_calculator_tools.archives
            normalize ${archive} ${CPACK_AGE_CALCULATOR_EPOCH}
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/..
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
