# How the program is built for release: hardened as distributions build
# programs, linked statically for a fast start, and free of build folders so
# that packages are reproducible. Each flag is checked, so a toolchain without
# one still builds, and the configure output says in one line what it left
# out.

option(AGE_CALCULATOR_HARDEN
       "Harden the program: PIE, full RELRO, stack protector and clash protection, fortified calls"
       OFF)
option(AGE_CALCULATOR_LINK_STATIC
       "Link the program statically (static-pie when hardened)" OFF)
option(AGE_CALCULATOR_REPRODUCIBLE
       "Record no build or source folder in the program, so that a build in any folder gives the same bytes"
       OFF)

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(program_targets age_arithmetic age_calculator)

# flags_work(KIND RESULT FLAG...): whether the compiler (KIND COMPILES) or
# the linker (KIND LINKS) takes the flags together. A flag that a toolchain
# takes with a warning, and then ignores, counts as missing: so the checks
# turn warnings into errors.
function(flags_work kind result)
  string(MAKE_C_IDENTIFIER "AGE_CALCULATOR_${kind}${ARGN}" works)
  if(kind STREQUAL "COMPILES")
    set(CMAKE_REQUIRED_FLAGS -Werror)
    check_cxx_compiler_flag("${ARGN}" ${works})
  else()
    check_linker_flag(CXX "-Wl,--fatal-warnings;${ARGN}" ${works})
  endif()
  set(${result} ${${works}} PARENT_SCOPE)
endfunction()

# supported_flags(KIND RESULT FLAG...): those of the flags that the compiler
# or the linker takes, as flags_work; each it lacks is named. Each check
# builds a test program, much of a package build's time: the flags are tried
# together first, and one by one only where they fail together.
function(supported_flags kind result)
  flags_work(${kind} all_work ${ARGN})
  if(all_work)
    set(${result} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(supported)
  foreach(flag IN LISTS ARGN)
    flags_work(${kind} works ${flag})
    if(works)
      list(APPEND supported ${flag})
    elseif(kind STREQUAL "COMPILES")
      message(STATUS "The compiler lacks ${flag}: left out")
    else()
      message(STATUS "The linker lacks ${flag}: left out")
    endif()
  endforeach()
  set(${result} ${supported} PARENT_SCOPE)
endfunction()

function(add_compile_flags_if_supported)
  supported_flags(COMPILES flags ${ARGV})
  foreach(target IN LISTS program_targets)
    target_compile_options(${target} PRIVATE ${flags})
  endforeach()
endfunction()

function(add_link_flags_if_supported)
  supported_flags(LINKS flags ${ARGV})
  target_link_options(age_calculator PRIVATE ${flags})
endfunction()

# Returns in the first argument the first of the other flags that the linker
# takes, or nothing.
function(first_supported_link_flag result)
  foreach(flag IN LISTS ARGN)
    flags_work(LINKS works ${flag})
    if(works)
      set(${result} ${flag} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} "" PARENT_SCOPE)
endfunction()

# Start-up of a dynamically linked iostream program is dominated by the
# loader resolving the C++ runtime; a static link removes that cost.
if(AGE_CALCULATOR_LINK_STATIC)
  if(AGE_CALCULATOR_HARDEN)
    first_supported_link_flag(static_flag -static-pie -static)
    if(static_flag STREQUAL "-static")
      message(STATUS "The toolchain lacks -static-pie: linking -static, so "
                     "the program is not position-independent")
    endif()
  else()
    first_supported_link_flag(static_flag -static)
  endif()
  if(static_flag)
    target_link_options(age_calculator PRIVATE ${static_flag})
  else()
    message(WARNING "This toolchain cannot link statically; linking dynamically")
  endif()
  # A static-pie relocates the whole C++ runtime at start: packed relative
  # relocations make that cheap, and dropping unused sections leaves fewer.
  add_compile_flags_if_supported(-ffunction-sections -fdata-sections)
  add_link_flags_if_supported(-Wl,--gc-sections -Wl,-z,pack-relative-relocs)
endif()

if(AGE_CALCULATOR_HARDEN)
  set_target_properties(age_arithmetic PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(static_flag)
    # The PIE property would also add -pie at link, which undoes -static-pie.
    target_compile_options(age_calculator PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  else()
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set_target_properties(age_calculator PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  add_compile_flags_if_supported(-fstack-protector-strong
                                 -fstack-clash-protection)
  # Fortified calls need optimisation; without it they only warn. Level 3
  # (glibc 2.34, GCC 12) also checks sizes known only at run time.
  foreach(target IN LISTS program_targets)
    target_compile_definitions(
      ${target}
      PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=3>)
  endforeach()
  # Some toolchains (Debian 12's for mips64el) mark the stack executable
  # unless told otherwise.
  add_link_flags_if_supported(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endif()

if(AGE_CALCULATOR_REPRODUCIBLE)
  # The folders would reach the program through its debugging information
  # and, even once that is stripped, through the build ID hashed over it.
  add_compile_flags_if_supported(
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()

# The link's map: what the linker took into the program, as the notices that
# ship beside it and the release's bill of materials must name it
# (age_calculator_tools/components.py). A package's build lists what the
# link took in, once, in components.json, which the steps after it read, and
# writes the notice from it (for Windows as a .txt with Windows line ends);
# it stops at a library whose terms it cannot name. Every WebAssembly build
# makes the page, which shows the notice.
target_link_options(age_calculator PRIVATE
                    "LINKER:-Map=$<TARGET_FILE:age_calculator>.map")
if(AGE_CALCULATOR_PACKAGE OR CMAKE_SYSTEM_NAME STREQUAL "WASI")
  # The project's tools run under the first python3 on PATH, the one
  # FindPython3 would take, without its half second in every configure.
  find_program(AGE_CALCULATOR_PYTHON python3 REQUIRED)
  set(AGE_CALCULATOR_COMPONENTS ${PROJECT_BINARY_DIR}/components.json)
  # Named in the notices as where the LGPL's relinking finds the source.
  set(source_release_file ${AGE_CALCULATOR_SOURCE_RELEASE}.tar.gz)
  set(what "age_calculator ${PROJECT_VERSION}")
  set(crlf)
  set(licence LICENSE)
  if(WIN32)
    set(AGE_CALCULATOR_NOTICE ${PROJECT_BINARY_DIR}/NOTICE.txt)
    set(crlf --crlf)
    # The zip's licence, as cmake/install-rules.cmake names it.
    set(licence LICENSE.txt)
  else()
    set(AGE_CALCULATOR_NOTICE ${PROJECT_BINARY_DIR}/NOTICE)
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    string(APPEND what "'s WebAssembly module (inside each page too)")
  endif()
  add_custom_command(
    TARGET age_calculator POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PROJECT_SOURCE_DIR}
            ${AGE_CALCULATOR_PYTHON} -m age_calculator_tools.components
            $<TARGET_FILE:age_calculator>.map --list ${AGE_CALCULATOR_COMPONENTS}
            --notice ${AGE_CALCULATOR_NOTICE} ${crlf} "--what=${what}" --licence=${licence}
            --source-release=${source_release_file}
    COMMENT "What the link took into age_calculator, and its notice"
    VERBATIM)
endif()
