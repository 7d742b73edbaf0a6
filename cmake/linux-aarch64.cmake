# Cross-compiles for Linux on 64-bit ARM (arm64): Raspberry Pi OS 64-bit, ARM
# laptops and servers.
set(machine aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
