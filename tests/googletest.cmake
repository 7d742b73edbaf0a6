# GoogleTest: the system's, where find_package finds one that suits the
# build; otherwise built from the sources Debian installs (libgtest-dev's
# /usr/src/googletest). The libc++ and Windows builds cannot use the system's,
# which is built for libstdc++ on Linux, and their presets say so with
# FETCHCONTENT_TRY_FIND_PACKAGE_MODE=NEVER. Nothing is downloaded.

include(FetchContent)
set(AGE_CALCULATOR_GOOGLETEST_SOURCE_DIR
    /usr/src/googletest
    CACHE PATH "GoogleTest sources, built when the system's does not suit")
FetchContent_Declare(googletest SOURCE_DIR ${AGE_CALCULATOR_GOOGLETEST_SOURCE_DIR}
                     FIND_PACKAGE_ARGS NAMES GTest)
block()
  # Third-party code: our warnings policy is not its to meet, and none of it
  # is installed with the program.
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  # GCC notes for ARM that an ABI changed in GCC 7.1; all is built by one
  # compiler here, so the note tells nothing.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(APPEND CMAKE_CXX_FLAGS " -Wno-psabi")
  endif()
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(INSTALL_GTEST OFF)
  set(BUILD_GMOCK OFF)
  # WASI has no threads, nor the dup() that captures a stream.
  if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    set(gtest_disable_pthreads ON)
    add_compile_definitions(GTEST_HAS_STREAM_REDIRECTION=0)
  endif()
  FetchContent_MakeAvailable(googletest)
  # Built here, it is built in every test build, for every machine: without
  # debug information, which no one reading our tests' failures needs, it
  # compiles a quarter faster.
  if(TARGET gtest)
    foreach(library IN ITEMS gtest gtest_main)
      target_compile_options(${library} PRIVATE -g0)
    endforeach()
  endif()
  # GoogleTest turns exceptions on for itself, which wasm32's libc++abi
  # lacks; newer releases include <csignal>, which wasi-libc emulates.
  if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    foreach(library IN ITEMS gtest gtest_main)
      target_compile_options(${library} PRIVATE -fno-exceptions)
      target_compile_definitions(${library} PUBLIC GTEST_HAS_EXCEPTIONS=0
                                                   _WASI_EMULATED_SIGNAL)
    endforeach()
    target_link_libraries(gtest PUBLIC wasi-emulated-signal)
    # Newer wasi-libc's start-up code refers to main(argc, argv), which
    # clang names __main_argc_argv, weakly: that brings no archive's in.
    target_link_options(gtest_main INTERFACE -Wl,--undefined=__main_argc_argv)
  endif()
endblock()
