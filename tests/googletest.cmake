# GoogleTest: the system's, where find_package finds one that suits the
# build; otherwise built from the sources Debian installs (libgtest-dev's
# /usr/src/googletest). The libc++ build cannot use the system's, which is
# built for libstdc++, and its preset says so with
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
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(INSTALL_GTEST OFF)
  set(BUILD_GMOCK OFF)
  FetchContent_MakeAvailable(googletest)
  # Built here, without debug information, which no one reading our tests'
  # failures needs, it compiles a quarter faster.
  if(TARGET gtest)
    foreach(library IN ITEMS gtest gtest_main)
      target_compile_options(${library} PRIVATE -g0)
    endforeach()
  endif()
endblock()
