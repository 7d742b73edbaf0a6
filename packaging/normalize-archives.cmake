# Run by CPack after it has made an archive, which it stores as the file
# system lists it: a .tar.gz is packed again by GNU tar, sorted, owned by
# root, modes 0755 (folders and programs) or 0644, every time the release's,
# with a gzip header of no name or time; a .zip is put in order, with those
# times and modes, by strip-nondeterminism.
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
  execute_process(
    COMMAND tar -cf - --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
            --mtime=@${CPACK_AGE_CALCULATOR_EPOCH} --mode=u=rwX,go=rX -C ${unpacked} ${members}
    COMMAND gzip -9n
    OUTPUT_FILE ${archive} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${unpacked})
endforeach()
