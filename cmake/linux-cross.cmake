# The toolchain of every Linux machine: the presets that build for one take
# it from the environment's MACHINE, a row of cmake/platforms.json's linux
# named as uname -m names its machines (MACHINE=aarch64 cmake --workflow
# --preset cross). The row gives the Debian cross compiler (its triple) and
# the qemu-user command that runs what is built, tests included. With
# MACHINE unset, or naming this machine, nothing is crossed. -L points qemu
# at the target's libraries for test programs that are linked dynamically.

# CMake's test builds read this file again, with only what is listed here:
# the package too, since a .deb may hold another machine's program.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AGE_CALCULATOR_MACHINE
     AGE_CALCULATOR_PACKAGE)
set(machine ${AGE_CALCULATOR_MACHINE})
cmake_host_system_information(RESULT this_machine QUERY OS_PLATFORM)
if(NOT machine OR machine STREQUAL this_machine)
  return()
endif()
file(READ ${CMAKE_CURRENT_LIST_DIR}/platforms.json platforms)
string(JSON row ERROR_VARIABLE no_row GET "${platforms}" linux "${machine}")
if(no_row)
  string(JSON count LENGTH "${platforms}" linux)
  math(EXPR last "${count} - 1")
  set(machines)
  foreach(index RANGE ${last})
    string(JSON name MEMBER "${platforms}" linux ${index})
    list(APPEND machines ${name})
  endforeach()
  list(JOIN machines ", " machines)
  message(FATAL_ERROR "cmake/linux-cross.cmake: MACHINE '${machine}' names "
                      "no row of cmake/platforms.json's linux, whose machines are "
                      "${machines}")
endif()

# A .deb is named for its row's Debian architecture, whose libraries
# dpkg-shlibdeps reads; where the row names a "deb program", it holds that
# machine's static program, which runs on every CPU the architecture's
# systems run on.
if(AGE_CALCULATOR_PACKAGE STREQUAL "deb")
  string(JSON AGE_CALCULATOR_DEB_ARCHITECTURE GET "${row}" debian)
  string(JSON deb_program ERROR_VARIABLE own_program GET "${row}" "deb program")
  if(NOT own_program)
    set(machine ${deb_program})
    set(AGE_CALCULATOR_LINK_STATIC ON)
  endif()
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${machine})

string(JSON cross_triple GET "${platforms}" linux ${machine} triple)
string(JSON emulator_length LENGTH "${platforms}" linux ${machine} emulator)
set(emulator_words)
math(EXPR last_word "${emulator_length} - 1")
foreach(index RANGE ${last_word})
  string(JSON word GET "${platforms}" linux ${machine} emulator ${index})
  list(APPEND emulator_words ${word})
endforeach()

# What it needs, as "tool=the Debian package that brings it", for the
# check that CMakeLists.txt makes before anything is looked for: the cross
# compiler, and qemu-user for the tests.
list(GET emulator_words 0 qemu_program)
include(${CMAKE_CURRENT_LIST_DIR}/required-tools.cmake)
dependencies("linux cross" toolchain_tools TRIPLE ${cross_triple})
if(BUILD_TESTING)
  dependencies("linux cross tests" test_tools QEMU ${qemu_program})
  list(APPEND toolchain_tools ${test_tools})
endif()
if(AGE_CALCULATOR_TOOLCHAIN_TOOLS_ONLY)
  return()
endif()

find_program(CMAKE_C_COMPILER NAMES ${cross_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_triple}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

list(POP_FRONT emulator_words)
find_program(qemu_path NAMES ${qemu_program})
if(qemu_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_path} ${emulator_words} -L
                                    /usr/${cross_triple})
endif()
