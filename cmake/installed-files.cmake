# What each install layout holds: every file, by its role, and where it goes
# under the install prefix (for the .deb and the RPM, /usr). The one list:
# the install rules (cmake/install-rules.cmake) put each role's file there,
# the RPM recipe lists them, and the package check reads them by running this
# file as a script, which prints one ROLE=PATH a line:
#
#   cmake -D LAYOUT=deb -P cmake/installed-files.cmake
#
# Layouts: plain (cmake --install of any build), deb, deb-static (a .deb
# that holds a static program), rpm, arch (the Arch Linux package), archive
# (Linux) and windows (the .zip).

if(CMAKE_SCRIPT_MODE_FILE)
  # Unused here; without a compiler GNUInstallDirs could only guess it.
  set(CMAKE_INSTALL_LIBDIR lib)
  # The packages' name, which their folders bear.
  include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
endif()
include(GNUInstallDirs)

# installed_files(LAYOUT RESULT): RESULT as ROLE=PATH entries, in the order
# they are installed.
function(installed_files layout result)
  set(program ${CMAKE_INSTALL_BINDIR}/age_calculator)
  set(manual ${CMAKE_INSTALL_MANDIR}/man1/age_calculator.1)
  set(docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/${AGE_CALCULATOR_PACKAGE_NAME})
  if(layout STREQUAL "plain")
    set(files program=${program} manual=${manual})
  elseif(layout MATCHES "^deb(-static)?$")
    set(files copyright=${docs}/copyright changelog=${docs}/changelog.gz)
    if(layout STREQUAL "deb-static")
      # Says why lintian's statically-linked-binary is expected.
      list(APPEND files
           lintian_override=${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides/${AGE_CALCULATOR_PACKAGE_NAME})
    endif()
    list(APPEND files program=${program} manual=${manual}.gz)
  elseif(layout STREQUAL "rpm")
    set(files
        licence=${CMAKE_INSTALL_DATAROOTDIR}/licenses/${AGE_CALCULATOR_PACKAGE_NAME}/LICENSE
        program=${program} manual=${manual}.gz)
  elseif(layout STREQUAL "arch")
    # Arch keeps a package's licences in a folder of its own, where the
    # notice of what the static link took in goes too.
    set(licences ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${AGE_CALCULATOR_PACKAGE_NAME})
    set(files licence=${licences}/LICENSE notice=${licences}/NOTICE program=${program}
              manual=${manual}.gz)
  elseif(layout STREQUAL "archive")
    set(files readme=README.md licence=LICENSE notice=NOTICE program=${program}
              manual=${manual})
  elseif(layout STREQUAL "windows")
    # One folder a Windows user unzips and runs the program from.
    set(files readme=README.txt licence=LICENSE.txt notice=NOTICE.txt
              program=age_calculator.exe)
  else()
    message(FATAL_ERROR "installed_files: no layout '${layout}'")
  endif()
  set(${result} ${files} PARENT_SCOPE)
endfunction()

# installed_file(ENTRY ROLE PATH): an entry of installed_files() as its
# role and its path.
function(installed_file entry role path)
  string(REGEX MATCH "^([^=]*)=(.*)$" entry "${entry}")
  set(${role} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${path} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  installed_files("${LAYOUT}" files)
  list(JOIN files "\n" lines)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${lines}")
endif()
