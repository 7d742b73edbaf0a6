# Cross-compiles for 64-bit ARM Linux (arm64: Raspberry Pi OS 64-bit, ARM
# servers) and runs what it builds under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(cross_triple aarch64-linux-gnu)
set(qemu_program qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
