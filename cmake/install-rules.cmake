include(GNUInstallDirs)

set(AGE_CALCULATOR_PACKAGE
    ""
    CACHE STRING "Lay the install out for a package: deb, rpm, arch, archive, or empty")
set_property(CACHE AGE_CALCULATOR_PACKAGE PROPERTY STRINGS "" deb rpm arch archive)

# Directories made by the install get the usual modes whatever the umask of
# whoever builds (files get theirs from install() itself), so packages built
# under umask 002 are the same as under 022.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)

# The layout, and the file of each role it installs; where each goes is
# cmake/installed-files.cmake's list, which the package check reads too.
include(cmake/installed-files.cmake)
set(manual ${PROJECT_BINARY_DIR}/age_calculator.1)
if(AGE_CALCULATOR_PACKAGE MATCHES "^(deb|rpm|arch)$")
  include(cmake/compressed-docs.cmake)
  set(layout ${AGE_CALCULATOR_PACKAGE})
  if(AGE_CALCULATOR_PACKAGE STREQUAL "deb" AND AGE_CALCULATOR_LINK_STATIC)
    set(layout deb-static)
    set(lintian_override ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)
  endif()
  set(licence ${PROJECT_SOURCE_DIR}/LICENSE)
  # The Arch package holds the static program, and so its notice.
  set(notice ${AGE_CALCULATOR_NOTICE})
elseif(AGE_CALCULATOR_PACKAGE STREQUAL "archive" AND WIN32)
  # A Windows user gets a README written for them and the licence, both with
  # Windows line ends, and no manual page, which means nothing there. The
  # README names the least Windows as the toolchain file read it from
  # cmake/platforms.json.
  set(layout windows)
  set(windows_texts ${PROJECT_BINARY_DIR}/windows)
  configure_file(docs/README-windows.txt ${windows_texts}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${windows_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  set(readme ${windows_texts}/README.txt)
  set(licence ${windows_texts}/LICENSE.txt)
  set(notice ${AGE_CALCULATOR_NOTICE})
elseif(AGE_CALCULATOR_PACKAGE STREQUAL "archive")
  # Whoever unpacks an archive gets a README about what they unpacked, not
  # the project's, which is about building it.
  set(layout archive)
  set(readme ${PROJECT_BINARY_DIR}/archive/README.md)
  configure_file(docs/README-linux.md ${readme} @ONLY)
  set(licence ${PROJECT_SOURCE_DIR}/LICENSE)
  set(notice ${AGE_CALCULATOR_NOTICE})
else()
  set(layout plain)
endif()

installed_files(${layout} files)
if(layout STREQUAL "deb-static")
  # Its copyright file names, beside the project's own code, the code the
  # link took in and its terms: written after each link, from its list,
  # for the program where the layout puts it under the .deb's /usr.
  set(program_entry ${files})
  list(FILTER program_entry INCLUDE REGEX "^program=")
  installed_file(${program_entry} role program_path)
  set(static_copyright ${PROJECT_BINARY_DIR}/static-deb/copyright)
  add_custom_command(
    OUTPUT ${static_copyright}
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PROJECT_SOURCE_DIR}
            ${AGE_CALCULATOR_PYTHON} -m age_calculator_tools.static_deb copyright
            ${AGE_CALCULATOR_COMPONENTS} ${copyright} usr/${program_path}
            ${AGE_CALCULATOR_SOURCE_RELEASE}.tar.gz ${static_copyright}
    DEPENDS age_calculator ${copyright} ${PROJECT_SOURCE_DIR}/age_calculator_tools/static_deb.py
    COMMENT "The copyright file of the static program's .deb"
    VERBATIM)
  add_custom_target(static_deb_copyright ALL DEPENDS ${static_copyright})
  set(copyright ${static_copyright})
endif()
foreach(entry IN LISTS files)
  installed_file(${entry} role path)
  get_filename_component(directory "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  if(NOT directory)
    set(directory .)
  endif()
  if(role STREQUAL "program")
    install(TARGETS age_calculator RUNTIME DESTINATION ${directory})
  else()
    install(FILES ${${role}} DESTINATION ${directory} RENAME ${name})
  endif()
endforeach()

# Where a plain install puts the files, for the layout test: the program
# under its name on this platform.
installed_files(plain age_calculator_installed_files)
list(TRANSFORM age_calculator_installed_files REPLACE "^[^=]*=" "")
list(TRANSFORM age_calculator_installed_files REPLACE
     "/age_calculator$" "/$<TARGET_FILE_NAME:age_calculator>")

include(cmake/packaging.cmake)
