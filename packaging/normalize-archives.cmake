# Run by CPack after it has made an archive: rewrites each in a fixed order
# with fixed owners, modes and times (packaging/archives.py), since CPack
# stores them as the file system lists them.
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CPACK_AGE_CALCULATOR_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/archives.py
            normalize ${archive} ${CPACK_AGE_CALCULATOR_EPOCH}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
