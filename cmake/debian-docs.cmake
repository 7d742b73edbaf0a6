# What Debian policy asks of a package's documents: the manual page and the
# changelog compressed with gzip -9n (no name or time stamp, so the package is
# reproducible), and a machine-readable copyright file.

file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "\\(${PROJECT_VERSION}\\)")
  message(FATAL_ERROR "packaging/changelog does not start with version "
                      "${PROJECT_VERSION}: add an entry for it")
endif()

find_program(GZIP gzip REQUIRED)
set(debian_docs ${PROJECT_BINARY_DIR}/debian-docs)
add_custom_command(
  OUTPUT ${debian_docs}/age_calculator.1.gz ${debian_docs}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_docs}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/age_calculator.1
          ${PROJECT_SOURCE_DIR}/packaging/changelog ${debian_docs}
  COMMAND ${GZIP} -9nf ${debian_docs}/age_calculator.1 ${debian_docs}/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/age_calculator.1
          ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(debian_docs ALL DEPENDS ${debian_docs}/age_calculator.1.gz
                                          ${debian_docs}/changelog.gz)

set(man_page ${debian_docs}/age_calculator.1.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${debian_docs}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/age-calculator)
