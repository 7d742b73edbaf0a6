# The release's package name, version, time and maintainer live in one
# place: the top entry of packaging/changelog, which Debian's
# dpkg-parsechangelog reads. A release is a new entry there and nothing
# else. A source release also carries what it read, as
# packaging/changelog-fields, for systems without dpkg-dev (the source RPM,
# rebuilt on Fedora). Including this file sets, from that entry:
#
#   AGE_CALCULATOR_PACKAGE_NAME  age-calculator, the packages' name
#   AGE_CALCULATOR_VERSION       its version, as project() takes it
#   AGE_CALCULATOR_RELEASE_EPOCH its time in seconds since 1970, UTC: every
#                                file time in the release (SOURCE_DATE_EPOCH)
#   AGE_CALCULATOR_RELEASE_DATE  its day, YYYY-MM-DD, for the manual page
#   AGE_CALCULATOR_MAINTAINER    "Name <address>", who answers for the packages
#   AGE_CALCULATOR_SOURCE_RELEASE age_calculator-VERSION, the source release's
#                                folder (and, with .tar.gz, its file) name
#   AGE_CALCULATOR_CHANGELOG_FIELDS the fields read, as dpkg-parsechangelog
#                                prints them
#
# and, written here, the program's one summary, wherever one is shown:
#
#   AGE_CALCULATOR_DESCRIPTION   as Debian writes a synopsis
#   AGE_CALCULATOR_SUMMARY       the same with a capital, where a sentence starts

# Those who include it (CMakeLists.txt, packaging/dist.cmake) first require
# dpkg-parsechangelog where there are no such fields, naming its package.
get_filename_component(changelog_folder ${CMAKE_CURRENT_LIST_DIR}/../packaging ABSOLUTE)
find_program(AGE_CALCULATOR_DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(AGE_CALCULATOR_DPKG_PARSECHANGELOG)
  execute_process(
    COMMAND ${AGE_CALCULATOR_DPKG_PARSECHANGELOG} -l ${changelog_folder}/changelog
    OUTPUT_VARIABLE AGE_CALCULATOR_CHANGELOG_FIELDS COMMAND_ERROR_IS_FATAL ANY)
else()
  file(READ ${changelog_folder}/changelog-fields AGE_CALCULATOR_CHANGELOG_FIELDS)
endif()

foreach(field Source Version Timestamp Maintainer)
  if(NOT AGE_CALCULATOR_CHANGELOG_FIELDS MATCHES "(^|\n)${field}: ([^\n]*)")
    message(FATAL_ERROR "packaging/changelog: the top entry has no ${field}")
  endif()
  set(changelog_${field} "${CMAKE_MATCH_2}")
endforeach()
set(AGE_CALCULATOR_PACKAGE_NAME ${changelog_Source})
set(AGE_CALCULATOR_VERSION ${changelog_Version})
set(AGE_CALCULATOR_RELEASE_EPOCH ${changelog_Timestamp})
set(AGE_CALCULATOR_MAINTAINER "${changelog_Maintainer}")
set(AGE_CALCULATOR_SOURCE_RELEASE age_calculator-${AGE_CALCULATOR_VERSION})
# string(TIMESTAMP) gives SOURCE_DATE_EPOCH's time where it is set.
set(caller_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${AGE_CALCULATOR_RELEASE_EPOCH})
string(TIMESTAMP AGE_CALCULATOR_RELEASE_DATE "%Y-%m-%d" UTC)
if(caller_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} ${caller_epoch})
endif()

set(AGE_CALCULATOR_DESCRIPTION "tell how old someone is on a given date")
string(SUBSTRING "${AGE_CALCULATOR_DESCRIPTION}" 0 1 summary_first)
string(SUBSTRING "${AGE_CALCULATOR_DESCRIPTION}" 1 -1 summary_rest)
string(TOUPPER "${summary_first}" summary_first)
set(AGE_CALCULATOR_SUMMARY "${summary_first}${summary_rest}")
