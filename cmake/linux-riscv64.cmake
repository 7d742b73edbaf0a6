# Cross-compiles for Linux on 64-bit RISC-V (riscv64).
set(machine riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
