# The system's GoogleTest is built for the system's own standard library and
# platform; a build for another (libc++, Windows) compiles it from source.

set(AGE_CALCULATOR_GOOGLETEST_SOURCE_DIR
    ""
    CACHE PATH "Build GoogleTest from these sources instead of the system's")

if(NOT AGE_CALCULATOR_GOOGLETEST_SOURCE_DIR)
  find_package(GTest REQUIRED)
  return()
endif()

block()
  # Third-party code: our warnings policy is not its to meet.
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${AGE_CALCULATOR_GOOGLETEST_SOURCE_DIR}/googletest
                   googletest EXCLUDE_FROM_ALL)
endblock()
