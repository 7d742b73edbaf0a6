# Cross-compiles for Linux on 32-bit ARMv5 and ARMv6 (armel), such as the
# Raspberry Pi Zero and Pi 1; tested as an ARM1176, the Pi 1's processor.
set(machine armv6l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
