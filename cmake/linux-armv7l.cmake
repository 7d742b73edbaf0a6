# Cross-compiles for Linux on 32-bit ARMv7 with hardware floating point
# (armhf): Raspberry Pi OS 32-bit on a Pi 2 or later.
set(machine armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
