# Run by CPack after it has made an archive, which it stores as the file
# system lists it: a .tar.gz is packed again as every release archive is
# (packaging/normal-tar.cmake), its times the release's; a .zip is put in
# order by strip-nondeterminism, its times and modes made the same way.
include(${CMAKE_CURRENT_LIST_DIR}/normal-tar.cmake)
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "\\.zip$")
    execute_process(COMMAND strip-nondeterminism --type zip --timestamp
                            ${CPACK_AGE_CALCULATOR_EPOCH} ${archive}
                    COMMAND_ERROR_IS_FATAL ANY)
    continue()
  endif()
  set(unpacked ${CPACK_TOPLEVEL_DIRECTORY}/normalized)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND tar -xzf ${archive} -C ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB members RELATIVE ${unpacked} ${unpacked}/*)
  normal_tar_gz(${archive} ${unpacked} ${CPACK_AGE_CALCULATOR_EPOCH} ${members})
  file(REMOVE_RECURSE ${unpacked})
endforeach()
