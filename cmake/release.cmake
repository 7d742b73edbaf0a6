# The release's package name, version, time and maintainer live in one
# place: the top entry of packaging/changelog, where Debian's own tools read
# them too (dpkg-parsechangelog -S Source, -S Version, -S Timestamp,
# -S Maintainer). A release is a new entry there and nothing else. Including
# this file sets, from that entry:
#
#   AGE_CALCULATOR_PACKAGE_NAME  age-calculator, the packages' name
#   AGE_CALCULATOR_VERSION       1.2.3, as project() takes it
#   AGE_CALCULATOR_RELEASE_EPOCH its time in seconds since 1970, UTC: every
#                                file time in the release (SOURCE_DATE_EPOCH)
#   AGE_CALCULATOR_RELEASE_DATE  its day, YYYY-MM-DD, for the manual page
#   AGE_CALCULATOR_MAINTAINER    "Name <address>", who answers for the packages
#   AGE_CALCULATOR_SOURCE_RELEASE age_calculator-1.2.3, the source release's
#                                folder (and, with .tar.gz, its file) name
#
# and fails at once, naming the changelog's line, when the entry is malformed
# or is not later, in version and in time, than the entry before it.

set(AGE_CALCULATOR_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog)
cmake_path(NORMAL_PATH AGE_CALCULATOR_CHANGELOG)

# days_from_civil(YEAR MONTH DAY RESULT): days from 1970-01-01, counting years
# from March so that February's leap day comes last (years after 1970 only,
# so no negative eras).
function(days_from_civil year month day result)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${result} ${days} PARENT_SCOPE)
endfunction()

# changelog_failure(LINE_NUMBER TEXT...): stops, naming the line as compilers
# do, so that an editor jumps to it.
function(changelog_failure line_number)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${AGE_CALCULATOR_CHANGELOG}:${line_number}: ${text}")
endfunction()

# read_changelog_entries(CHANGELOG COUNT PREFIX): the first COUNT entries (or
# fewer, if there are fewer), as PREFIX_<n>_package, _version, _epoch, _date,
# _maintainer, _line (the entry's first line) and _time_line (its trailer's),
# n counting from 0, and their number as PREFIX_count.
function(read_changelog_entries changelog count prefix)
  file(READ ${changelog} text)
  # Each line one list element, empty ones kept, semicolons (as in
  # "unstable; urgency=medium") kept out of the list's way.
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(weekdays Thu Fri Sat Sun Mon Tue Wed) # 1970-01-01 was a Thursday
  set(entry 0)
  set(line_number 0)
  set(in_entry OFF)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(entry EQUAL count)
      break()
    endif()
    if(NOT in_entry)
      if(line STREQUAL "")
        continue()
      endif()
      if(NOT line MATCHES "^([a-z0-9][a-z0-9.+-]+) \\(([^)]*)\\) [a-z-]+; urgency=[a-z]+$")
        changelog_failure(${line_number} "an entry must begin "
                          "'PACKAGE (VERSION) unstable; urgency=medium'")
      endif()
      set(${prefix}_${entry}_package ${CMAKE_MATCH_1} PARENT_SCOPE)
      set(version "${CMAKE_MATCH_2}")
      if(NOT version MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
        changelog_failure(${line_number} "the version '${version}' is not "
                          "three numbers, such as 1.2.3")
      endif()
      set(${prefix}_${entry}_version ${version} PARENT_SCOPE)
      set(${prefix}_${entry}_line ${line_number} PARENT_SCOPE)
      set(entry_line ${line_number})
      set(in_entry ON)
    elseif(line MATCHES "^ -- ")
      if(NOT line MATCHES "^ -- ([^<>]+ <[^<>@ ]+@[^<>@ ]+>)  ([A-Z][a-z][a-z]), ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) \\+0000$")
        changelog_failure(${line_number} "the entry must end ' -- Name <address>  "
                          "Www, DD Mmm YYYY HH:MM:SS +0000', in UTC, as "
                          "'date -R -u' writes the time")
      endif()
      set(maintainer "${CMAKE_MATCH_1}")
      set(weekday ${CMAKE_MATCH_2})
      set(day_text ${CMAKE_MATCH_3})
      set(month_name ${CMAKE_MATCH_4})
      set(year ${CMAKE_MATCH_5})
      set(clock ${CMAKE_MATCH_6} ${CMAKE_MATCH_7} ${CMAKE_MATCH_8})
      list(FIND months ${month_name} month_index)
      # Without leading zeros, which math() would read as octal.
      string(REGEX REPLACE "^0([0-9])" "\\1" day ${day_text})
      list(TRANSFORM clock REPLACE "^0([0-9])" "\\1")
      list(GET clock 0 hour)
      list(GET clock 1 minute)
      list(GET clock 2 second)
      math(EXPR month "${month_index} + 1")
      if(month_index LESS 0 OR day LESS 1 OR day GREATER 31 OR hour GREATER 23
         OR minute GREATER 59 OR second GREATER 59 OR year LESS 1970)
        changelog_failure(${line_number} "the time is not a real one")
      endif()
      days_from_civil(${year} ${month} ${day} days)
      math(EXPR weekday_index "${days} % 7")
      list(GET weekdays ${weekday_index} real_weekday)
      if(NOT weekday STREQUAL real_weekday)
        changelog_failure(${line_number} "${day_text} ${month_name} "
                          "${year} is a ${real_weekday}, not a ${weekday}")
      endif()
      math(EXPR epoch "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second}")
      set(${prefix}_${entry}_epoch ${epoch} PARENT_SCOPE)
      if(month LESS 10)
        set(month 0${month})
      endif()
      set(${prefix}_${entry}_date "${year}-${month}-${day_text}" PARENT_SCOPE)
      set(${prefix}_${entry}_maintainer "${maintainer}" PARENT_SCOPE)
      set(${prefix}_${entry}_time_line ${line_number} PARENT_SCOPE)
      math(EXPR entry "${entry} + 1")
      set(in_entry OFF)
    elseif(NOT line STREQUAL "" AND NOT line MATCHES "^  ")
      changelog_failure(${line_number} "within an entry, a line is empty, "
                        "indented by two spaces, or its ' -- ' trailer")
    endif()
  endforeach()
  if(in_entry)
    changelog_failure(${entry_line} "this entry has no ' -- ' trailer")
  endif()
  if(entry EQUAL 0)
    changelog_failure(1 "the changelog has no entry")
  endif()
  set(${prefix}_count ${entry} PARENT_SCOPE)
endfunction()

read_changelog_entries(${AGE_CALCULATOR_CHANGELOG} 2 changelog_entry)
if(changelog_entry_count EQUAL 2)
  if(NOT changelog_entry_0_package STREQUAL changelog_entry_1_package)
    changelog_failure(${changelog_entry_0_line} "the top entry names the package "
                      "${changelog_entry_0_package}, the entry before it "
                      "${changelog_entry_1_package}")
  endif()
  if(NOT changelog_entry_0_version VERSION_GREATER changelog_entry_1_version)
    changelog_failure(${changelog_entry_0_line} "the top entry's version "
                      "${changelog_entry_0_version} is not later than "
                      "${changelog_entry_1_version}, the entry's before it")
  endif()
  if(NOT changelog_entry_0_epoch GREATER changelog_entry_1_epoch)
    changelog_failure(${changelog_entry_0_time_line} "the top entry's time is not "
                      "later than the time of the entry before it")
  endif()
endif()
set(AGE_CALCULATOR_PACKAGE_NAME ${changelog_entry_0_package})
set(AGE_CALCULATOR_VERSION ${changelog_entry_0_version})
set(AGE_CALCULATOR_RELEASE_EPOCH ${changelog_entry_0_epoch})
set(AGE_CALCULATOR_RELEASE_DATE ${changelog_entry_0_date})
set(AGE_CALCULATOR_MAINTAINER "${changelog_entry_0_maintainer}")
set(AGE_CALCULATOR_SOURCE_RELEASE age_calculator-${AGE_CALCULATOR_VERSION})
