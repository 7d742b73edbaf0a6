# Days and weekdays of the release date, without asking the system's date
# tool, for the changelog check and for the release's file times.

# release_date_parts(DATE PREFIX): PREFIX_year, PREFIX_month and PREFIX_day of
# a date written YYYY-MM-DD, and PREFIX_epoch_days, its days since 1970-01-01.
function(release_date_parts date prefix)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "cmake/release.cmake: AGE_CALCULATOR_RELEASE_DATE "
                        "'${date}' is not written YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  # Without leading zeros, which math() would read as octal.
  string(REGEX REPLACE "^0" "" month ${month})
  string(REGEX REPLACE "^0" "" day ${day})
  # Days from the civil date, counting years from March so that February's
  # leap day comes last (years after 1970 only, so no negative eras).
  if(month LESS_EQUAL 2)
    math(EXPR year_from_march "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    set(year_from_march ${year})
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR era "${year_from_march} / 400")
  math(EXPR year_of_era "${year_from_march} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR epoch_days "${era} * 146097 + ${day_of_era} - 719468")
  foreach(part IN ITEMS year month day epoch_days)
    set(${prefix}_${part} ${${part}} PARENT_SCOPE)
  endforeach()
endfunction()

# release_epoch(DATE RESULT): the seconds from 1970 to DATE's midnight, UTC:
# the time of every file in the release's packages.
function(release_epoch date result)
  release_date_parts(${date} release)
  math(EXPR seconds "${release_epoch_days} * 86400")
  set(${result} ${seconds} PARENT_SCOPE)
endfunction()

# Fails, naming the file and the field, unless the top entry of the Debian
# changelog CHANGELOG is for VERSION and dated DATE.
function(check_changelog changelog version date)
  file(STRINGS ${changelog} entry_head LIMIT_COUNT 1)
  file(STRINGS ${changelog} trailers REGEX "^ -- ")
  list(GET trailers 0 entry_trailer)
  if(NOT entry_head MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
    message(FATAL_ERROR "packaging/changelog: the first line names no version")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR
              "packaging/changelog: the top entry is for version "
              "${CMAKE_MATCH_1}, but cmake/release.cmake has "
              "AGE_CALCULATOR_VERSION ${version}: add an entry for it")
  endif()

  release_date_parts(${date} release)
  set(weekdays Thu Fri Sat Sun Mon Tue Wed)  # 1970-01-01 was a Thursday
  math(EXPR weekday_index "${release_epoch_days} % 7")
  list(GET weekdays ${weekday_index} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${release_month} - 1")
  list(GET months ${month_index} month)
  set(wanted "${weekday}, ${release_day} ${month} ${release_year}")
  set(dated "")
  if(entry_trailer MATCHES "  ([A-Z][a-z][a-z]), 0?([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(dated "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4}")
  endif()
  if(NOT dated STREQUAL wanted)
    message(FATAL_ERROR
              "packaging/changelog: the top entry is not dated ${wanted}, "
              "which cmake/release.cmake has as AGE_CALCULATOR_RELEASE_DATE "
              "${date}: date the entry so (or the release so)")
  endif()
endfunction()
