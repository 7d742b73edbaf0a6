# Cross-compiles a 64-bit Windows program with Debian's mingw-w64 toolchain
# and runs what it builds (tests included) under Wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
# What it needs, as for the Linux machines (linux-cross.cmake): mingw-w64,
# and Wine for the tests.
include(${CMAKE_CURRENT_LIST_DIR}/required-tools.cmake)
dependencies(windows toolchain_tools)
if(BUILD_TESTING)
  dependencies("windows tests" test_tools)
  list(APPEND toolchain_tools ${test_tools})
endif()
if(AGE_CALCULATOR_TOOLCHAIN_TOOLS_ONLY)
  return()
endif()

# The posix flavour's C++ runtime has std::thread, which GoogleTest may use.
find_program(CMAKE_C_COMPILER NAMES ${mingw_prefix}-gcc-posix ${mingw_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_prefix}-g++-posix ${mingw_prefix}-g++ REQUIRED)
# windres compiles the program's version resource.
find_program(CMAKE_RC_COMPILER NAMES ${mingw_prefix}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows program is linked statically, here and nowhere else: with
# the C++, GCC and threads runtimes inside, it needs no MinGW DLL beyond those
# every Windows has, so users run it as copied, under Wine as on Windows.
#
# The PE header states the least Windows that has every function the program
# imports, as cmake/platforms.json claims it; the package check holds the
# program's imports to the list that claim was confirmed against.
file(READ ${CMAKE_CURRENT_LIST_DIR}/platforms.json platforms)
string(JSON windows_minimum GET "${platforms}" packages windows minimum)
string(REGEX MATCH "Windows ([0-9]+)\\.([0-9]+)" _ "${windows_minimum}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-subsystem-version,${CMAKE_MATCH_1},--minor-subsystem-version,${CMAKE_MATCH_2},--major-os-version,${CMAKE_MATCH_1},--minor-os-version,${CMAKE_MATCH_2}"
)

find_program(CMAKE_CROSSCOMPILING_EMULATOR NAMES wine wine64)
