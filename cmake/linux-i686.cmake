# Cross-compiles for Linux on 32-bit x86 (i386).
set(machine i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
