include(GNUInstallDirs)

set(AGE_CALCULATOR_PACKAGE
    ""
    CACHE STRING "Lay the install out for a package: deb, archive, or empty")
set_property(CACHE AGE_CALCULATOR_PACKAGE PROPERTY STRINGS "" deb archive)

set(program_dir ${CMAKE_INSTALL_BINDIR})
set(man_page ${PROJECT_BINARY_DIR}/age_calculator.1)

if(AGE_CALCULATOR_PACKAGE STREQUAL "deb")
  include(cmake/debian-docs.cmake)
elseif(AGE_CALCULATOR_PACKAGE STREQUAL "archive")
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION .)
  # A Windows user unzips one folder and runs the program from it; man pages
  # mean nothing there.
  if(WIN32)
    set(program_dir .)
    unset(man_page)
  endif()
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
