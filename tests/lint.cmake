# Style and static analysis run as tests, so the one test command checks all.
# ON requires both tools; AUTO shows a check whose tool is missing as skipped;
# OFF leaves both out (the configurations that run them are elsewhere).

set(AGE_CALCULATOR_LINT
    AUTO
    CACHE STRING "Format and clang-tidy checks as tests: ON, AUTO or OFF")
set_property(CACHE AGE_CALCULATOR_LINT PROPERTY STRINGS ON AUTO OFF)

if(AGE_CALCULATOR_LINT STREQUAL "OFF")
  return()
endif()
if(AGE_CALCULATOR_LINT STREQUAL "ON")
  set(required REQUIRED)
endif()

# The LLVM releases whose clang-format and clang-tidy pass on this code: those
# of the systems it builds on (cmake/platforms.json), from the release
# system's to the second system's. Debian installs each under its own suffix
# and the default also under the plain name: any of them in that range will
# do, the plain name first (it may be an older system's default, so its
# version is read too).
file(READ ${PROJECT_SOURCE_DIR}/cmake/platforms.json platforms)
string(JSON oldest_lint_version GET "${platforms}" systems release llvm)
string(JSON newest_lint_version GET "${platforms}" systems second llvm)
set(lint_versions "${oldest_lint_version} to ${newest_lint_version}")
function(lint_version_in_range result candidate)
  execute_process(COMMAND ${candidate} --version OUTPUT_VARIABLE said ERROR_QUIET)
  if(NOT said MATCHES "version ([0-9]+)\\."
     OR CMAKE_MATCH_1 LESS oldest_lint_version
     OR CMAKE_MATCH_1 GREATER newest_lint_version)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
function(find_lint_tool variable tool)
  set(names ${tool})
  foreach(version RANGE ${newest_lint_version} ${oldest_lint_version} -1)
    list(APPEND names ${tool}-${version})
  endforeach()
  find_program(${variable} NAMES ${names} VALIDATOR lint_version_in_range ${required})
endfunction()

find_lint_tool(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  file(GLOB formatted_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.?pp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.?pp)
  add_test(NAME format COMMAND ${CLANG_FORMAT} --dry-run --Werror
                               ${formatted_sources})
else()
  add_skipped_test(format "clang-format (${lint_versions}) not found")
endif()

find_lint_tool(CLANG_TIDY clang-tidy)
if(CLANG_TIDY)
  # clang-tidy reads the compiler's flags from the compilation database.
  set_target_properties(age_arithmetic age_calculator
                        PROPERTIES EXPORT_COMPILE_COMMANDS ON)
  # Only what this platform builds: the others' sources need their headers.
  set(program_sources)
  foreach(target IN ITEMS age_arithmetic age_calculator)
    get_target_property(sources ${target} SOURCES)
    list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/)
    list(APPEND program_sources ${sources})
  endforeach()
  add_test(NAME tidy COMMAND ${CLANG_TIDY} -p ${PROJECT_BINARY_DIR} --quiet
                             ${program_sources})
else()
  add_skipped_test(tidy "clang-tidy (${lint_versions}) not found")
endif()
