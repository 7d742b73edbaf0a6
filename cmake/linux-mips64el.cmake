# Cross-compiles for Linux on 64-bit little-endian MIPS (mips64el), named
# as Debian names it: uname -m says mips64 on either byte order.
set(machine mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
