include(GNUInstallDirs)

set(AGE_CALCULATOR_PACKAGE
    ""
    CACHE STRING "Lay the install out for a package: deb, rpm, archive, or empty")
set_property(CACHE AGE_CALCULATOR_PACKAGE PROPERTY STRINGS "" deb rpm archive)
set(AGE_CALCULATOR_DEB_ARCHITECTURE
    ""
    CACHE STRING "The Debian architecture a .deb for another machine is for")

# Directories made by the install get the usual modes whatever the umask of
# whoever builds (files get theirs from install() itself), so packages built
# under umask 002 are the same as under 022.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)

set(program_dir ${CMAKE_INSTALL_BINDIR})
set(man_page ${PROJECT_BINARY_DIR}/age_calculator.1)

if(AGE_CALCULATOR_PACKAGE MATCHES "^(deb|rpm)$")
  include(cmake/compressed-docs.cmake)
  if(AGE_CALCULATOR_PACKAGE STREQUAL "deb" AND AGE_CALCULATOR_LINK_STATIC)
    # Says why lintian's statically-linked-binary is expected.
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME age-calculator)
  endif()
  if(AGE_CALCULATOR_PACKAGE STREQUAL "rpm")
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/licenses/age-calculator)
  endif()
elseif(AGE_CALCULATOR_PACKAGE STREQUAL "archive" AND WIN32)
  # A Windows user unzips one folder and runs the program from it: a README
  # written for them and the licence, both with Windows line ends, and no
  # manual page, which means nothing there. The README names the least
  # Windows as the toolchain file read it from cmake/platforms.json.
  set(program_dir .)
  unset(man_page)
  set(windows_texts ${PROJECT_BINARY_DIR}/windows)
  configure_file(packaging/README-windows.txt ${windows_texts}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${windows_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${windows_texts}/README.txt ${windows_texts}/LICENSE.txt
          DESTINATION .)
elseif(AGE_CALCULATOR_PACKAGE STREQUAL "archive")
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION .)
endif()

install(TARGETS age_calculator RUNTIME DESTINATION ${program_dir})
if(DEFINED man_page)
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Where a plain install puts the files, for the layout test.
set(age_calculator_installed_files
    ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:age_calculator>
    ${CMAKE_INSTALL_MANDIR}/man1/age_calculator.1)

include(cmake/packaging.cmake)
