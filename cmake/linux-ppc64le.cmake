# Cross-compiles for Linux on 64-bit little-endian POWER (ppc64el).
set(machine ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
