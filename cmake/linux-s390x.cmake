# Cross-compiles for Linux on IBM Z (s390x), big-endian.
set(machine s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
