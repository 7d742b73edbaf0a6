# Packages of the installed files: the package presets choose the generator
# (DEB, RPM, TGZ or ZIP) and the layout (AGE_CALCULATOR_PACKAGE) that suits it.
# packaging/dist.cmake makes them all, reproducibly.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
# The maintainer, without the address.
string(REGEX REPLACE " <.*$" "" CPACK_PACKAGE_VENDOR "${AGE_CALCULATOR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows the description as typed, so its lines are kept short.
string(
  JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "age_calculator asks at the console for a date of birth and a date to"
  "calculate for, one number at a time, and prints the age as years, months"
  "and days and as totals in days, weeks, months, hours, minutes and seconds."
  "It does plain fixed-length arithmetic on the numbers as typed and consults"
  "no calendar.")
set(CPACK_PACKAGE_CONTACT "${AGE_CALCULATOR_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME ${AGE_CALCULATOR_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${AGE_CALCULATOR_MAINTAINER}")
# A static program needs no library, so nothing to depend on.
if(NOT AGE_CALCULATOR_LINK_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
if(AGE_CALCULATOR_DEB_ARCHITECTURE)
  # For another Linux machine, as cmake/linux-cross.cmake names it from its
  # row of cmake/platforms.json: named for its Debian architecture, with the
  # dependencies worked out from its libraries as its cross compiler has
  # them (packaging/cross-shlibs.cmake).
  set(CPACK_AGE_CALCULATOR_DEBIAN_ARCH ${AGE_CALCULATOR_DEB_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${AGE_CALCULATOR_DEB_ARCHITECTURE})
  # Some machines' loaders live in lib64 (mips64el's ld.so.1).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${cross_triple}/lib
                                                 /usr/${cross_triple}/lib64)
  if(AGE_CALCULATOR_PACKAGE STREQUAL "deb" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cross-shlibs.cmake)
  endif()
endif()

# Archives get the same bytes however the file system orders their files:
# normalised after CPack makes them, every time the release's.
if(AGE_CALCULATOR_PACKAGE STREQUAL "archive")
  set(CPACK_AGE_CALCULATOR_EPOCH ${AGE_CALCULATOR_RELEASE_EPOCH})
  set(CPACK_POST_BUILD_SCRIPTS
      ${PROJECT_SOURCE_DIR}/packaging/normalize-archives.cmake)
endif()

# A .deb whose program is static names the sources of what the link took
# into it, as Debian Policy asks (their terms are in its copyright file,
# cmake/install-rules.cmake).
if(AGE_CALCULATOR_PACKAGE STREQUAL "deb" AND AGE_CALCULATOR_LINK_STATIC)
  set(CPACK_AGE_CALCULATOR_EPOCH ${AGE_CALCULATOR_RELEASE_EPOCH})
  set(CPACK_AGE_CALCULATOR_PYTHON ${AGE_CALCULATOR_PYTHON})
  set(CPACK_AGE_CALCULATOR_SOURCE ${PROJECT_SOURCE_DIR})
  set(CPACK_AGE_CALCULATOR_COMPONENTS ${AGE_CALCULATOR_COMPONENTS})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/static-deb.cmake)
endif()

set(CPACK_RPM_PACKAGE_NAME ${AGE_CALCULATOR_PACKAGE_NAME})
if(CMAKE_CROSSCOMPILING)
  # Fedora names its machines as uname -m does, as the toolchain files do.
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_SUMMARY "${AGE_CALCULATOR_SUMMARY}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
# Installed where the system's files are, nowhere else: no Relocations.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# The man and licence directories belong to the system (Fedora's filesystem
# package), as do those CPack leaves out by itself.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/licenses)
# rpm -qL lists the licence as the licence. The source RPM's recipe lists
# the same files, from the layout (cmake/installed-files.cmake).
installed_files(rpm rpm_layout)
set(rpm_files)
foreach(entry IN LISTS rpm_layout)
  installed_file(${entry} role path)
  if(role STREQUAL "licence")
    set(CPACK_RPM_USER_FILELIST "%license /usr/${path}")
    get_filename_component(licence_dir ${path} DIRECTORY)
    list(APPEND rpm_files "%dir %{_prefix}/${licence_dir}"
         "%license %{_prefix}/${path}")
  else()
    list(APPEND rpm_files "%{_prefix}/${path}")
  endif()
endforeach()
list(JOIN rpm_files "\n" rpm_files)
# Reproducible, as packaging/rpm-reproducible.recipe says; the release's
# source RPM uses it too.
file(READ ${PROJECT_SOURCE_DIR}/packaging/rpm-reproducible.recipe
     reproducible_recipe)
set(CPACK_RPM_SPEC_MORE_DEFINE
    "%define packager ${AGE_CALCULATOR_MAINTAINER}\n${reproducible_recipe}")
if(AGE_CALCULATOR_PACKAGE STREQUAL "rpm")
  # For the release command, which builds the source RPM from the source
  # release with it. The source RPM records its mode, so that is fixed. Its
  # build requirements are Fedora's names for what the build runs
  # (cmake/dependencies.json).
  dependencies(fedora fedora_packages)
  # Each whole entry matched, so the package is all after its tool's "=".
  list(TRANSFORM fedora_packages REPLACE "^[^=]*=(.*)$" "\\1")
  list(JOIN fedora_packages ", " AGE_CALCULATOR_BUILD_REQUIRES)
  configure_file(
    packaging/source-rpm.recipe.in ${AGE_CALCULATOR_PACKAGE_NAME}.recipe @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

include(CPack)
