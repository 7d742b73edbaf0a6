# The toolchain of every Linux machine but this one: its preset names the
# machine's row of cmake/platforms.json in AGE_CALCULATOR_MACHINE (the name
# uname -m gives its machines), and the row gives the Debian cross compiler
# (its triple) and the qemu-user command that runs what is built, tests
# included. -L points qemu at the target's libraries for test programs that
# are linked dynamically.

# CMake's test builds read this file again, with only what is listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AGE_CALCULATOR_MACHINE)
set(machine ${AGE_CALCULATOR_MACHINE})
file(READ ${CMAKE_CURRENT_LIST_DIR}/platforms.json platforms)
string(JSON row ERROR_VARIABLE no_row GET "${platforms}" linux "${machine}")
if(NOT machine OR no_row)
  message(FATAL_ERROR "cmake/linux-cross.cmake: AGE_CALCULATOR_MACHINE "
                      "'${machine}' names no row of cmake/platforms.json's linux")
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
