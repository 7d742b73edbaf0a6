# Cross-compiles for 32-bit ARM Linux with hardware floating point (armhf:
# Raspberry Pi OS 32-bit) and runs what it builds under qemu-user. The
# processor is named as uname -m names those machines.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(cross_triple arm-linux-gnueabihf)
set(qemu_program qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
