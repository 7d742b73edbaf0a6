# The part the Linux toolchain files share. Each sets `machine` to the name
# uname -m gives its machines; cmake/platforms.json gives that machine's
# Debian cross compiler (its triple) and the qemu-user command that runs what
# is built, tests included. -L points qemu at the target's libraries for test
# programs that are linked dynamically.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${machine})

file(READ ${CMAKE_CURRENT_LIST_DIR}/platforms.json platforms)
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
set(toolchain_tools ${cross_triple}-gcc=gcc-${cross_triple}
                    ${cross_triple}-g++=g++-${cross_triple})
if(BUILD_TESTING)
  list(APPEND toolchain_tools ${qemu_program}=qemu-user)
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
