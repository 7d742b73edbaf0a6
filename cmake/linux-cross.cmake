# The part the ARM Linux toolchain files share: Debian's cross compilers for
# cross_triple, the target's libraries under /usr/<triple>, and qemu-user
# (qemu_program) to run what is built, tests included. -L points qemu at the
# target's libraries for test programs that are linked dynamically.

set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${cross_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_triple}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(qemu_path NAMES ${qemu_program})
if(qemu_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_path} -L /usr/${cross_triple})
endif()
