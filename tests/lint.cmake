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

find_program(CLANG_FORMAT NAMES clang-format-14 clang-format ${required})
if(CLANG_FORMAT)
  file(GLOB formatted_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.?pp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.?pp)
  add_test(NAME format COMMAND ${CLANG_FORMAT} --dry-run --Werror
                               ${formatted_sources})
else()
  add_skipped_test(format "clang-format not found")
endif()

find_program(CLANG_TIDY NAMES clang-tidy-14 clang-tidy ${required})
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
  add_skipped_test(tidy "clang-tidy not found")
endif()
