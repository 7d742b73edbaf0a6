# How the release writes a .tar.gz, the same bytes wherever it is made:
# GNU tar, its members sorted, owned by root, modes 0755 (folders and
# programs) or 0644, every time EPOCH; then gzip -9n, whose header records
# no name or time.
#
#   normal_tar_gz(OUTPUT FOLDER EPOCH MEMBER...)   the MEMBERs of FOLDER
function(normal_tar_gz output folder epoch)
  execute_process(
    COMMAND tar -cf - --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
            --mtime=@${epoch} --mode=u=rwX,go=rX -C ${folder} ${ARGN}
    COMMAND gzip -9n
    OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
