# Run by CPack before it makes a .deb for another machine: dpkg-shlibdeps
# finds that machine's C and C++ libraries where its cross compiler has them
# (/usr/TRIPLE/lib), in Debian's cross packages, whose shlibs files name the
# machine's own packages with an architecture qualifier (libc6:arm64). A
# package installed on that machine depends on them unqualified, so this
# writes the same shlibs without the qualifier as debian/shlibs.local, which
# dpkg-shlibdeps reads first, in the folder where CPack runs it.
# The pattern also matches packages dpkg knows of but are not installed,
# for which it fails: those are left out by their status. dpkg-shlibdeps
# reads the machine's architecture from DEB_HOST_ARCH.
set(ENV{DEB_HOST_ARCH} ${CPACK_AGE_CALCULATOR_DEBIAN_ARCH})
execute_process(
  COMMAND dpkg-query --show --showformat=\${db:Status-Abbrev}\${Package}\\n
          *-${CPACK_AGE_CALCULATOR_DEBIAN_ARCH}-cross
  OUTPUT_VARIABLE cross_packages ERROR_QUIET)
string(REGEX MATCHALL "ii [^\n]+" cross_packages "${cross_packages}")
list(TRANSFORM cross_packages REPLACE "^ii +" "")
set(shlibs "")
foreach(package IN LISTS cross_packages)
  execute_process(
    COMMAND dpkg-query --control-path ${package} shlibs
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE unlisted)
  if(NOT unlisted AND path)
    file(READ ${path} lines)
    string(REPLACE ":${CPACK_AGE_CALCULATOR_DEBIAN_ARCH}" "" lines "${lines}")
    string(APPEND shlibs "${lines}")
  endif()
endforeach()
file(WRITE ${CPACK_TEMPORARY_DIRECTORY}/debian/shlibs.local "${shlibs}")
