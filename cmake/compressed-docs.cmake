# What distributions ask of a package's documents: the manual page (and, for
# Debian, the changelog) compressed with gzip -9n, which records no name or
# time stamp, so that the package is reproducible. Sets manual to the
# compressed page and, for Debian, changelog and copyright to its changelog
# and its copyright file.

find_program(GZIP gzip REQUIRED)
set(compressed_docs ${PROJECT_BINARY_DIR}/compressed-docs)
set(docs_to_compress ${PROJECT_BINARY_DIR}/age_calculator.1)
if(AGE_CALCULATOR_PACKAGE STREQUAL "deb")
  list(APPEND docs_to_compress ${PROJECT_SOURCE_DIR}/packaging/changelog)
endif()

set(copies)
foreach(document IN LISTS docs_to_compress)
  get_filename_component(name ${document} NAME)
  list(APPEND copies ${compressed_docs}/${name})
endforeach()
list(TRANSFORM copies APPEND .gz OUTPUT_VARIABLE compressed)
add_custom_command(
  OUTPUT ${compressed}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed_docs}
  COMMAND ${CMAKE_COMMAND} -E copy ${docs_to_compress} ${compressed_docs}
  COMMAND ${GZIP} -9nf ${copies}
  DEPENDS ${docs_to_compress}
  VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

set(manual ${compressed_docs}/age_calculator.1.gz)
if(AGE_CALCULATOR_PACKAGE STREQUAL "deb")
  # Debian's machine-readable copyright file, made from LICENSE and the
  # changelog's maintainer so that neither is copied: LICENSE's copyright
  # line without "(c)", and its permission text in deb822's form (each line
  # indented by a space, an empty line written " .").
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright_line REGEX "^Copyright "
       LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright \\(c\\) " "" copyright_holder "${copyright_line}")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" licence_text "${licence}")
  string(STRIP "${licence_text}" licence_text)
  string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
  string(REPLACE "\n" "\n " licence_text " ${licence_text}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
                 ${compressed_docs}/copyright @ONLY)
  set(copyright ${compressed_docs}/copyright)
  set(changelog ${compressed_docs}/changelog.gz)
endif()
