# Cross-compiles a WebAssembly module for WASI with Debian's clang, wasi-libc
# and libc++ for wasm32 (whose libc++abi has no exceptions, which the
# program does not use), and runs what it builds, tests included, under
# Node's WASI through the runner that ships beside the module.

set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/platform)

file(READ ${CMAKE_CURRENT_LIST_DIR}/platforms.json platforms)
string(JSON wasm_target GET "${platforms}" webassembly wasm32-wasi target)

# What it needs, as for the Linux machines (linux-cross.cmake): clang with
# wasm32's C and C++ libraries, binaryen and zopfli to make the page's module
# small and Node to take its first screen (web-page.cmake), and for the tests;
# and LLVM's archiver, as wasm-ld reads a static library only through the
# symbol index that it alone writes for WebAssembly objects (binutils' ar
# and ranlib write none).
# The compiler's own run-time library for wasm32 lies under its version.
file(GLOB compiler_runtime
     /usr/lib/llvm-*/lib/clang/*/lib/wasi/libclang_rt.builtins-wasm32.a)
if(NOT compiler_runtime)
  set(compiler_runtime /usr/lib/llvm/lib/clang/lib/wasi/libclang_rt.builtins-wasm32.a)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/required-tools.cmake)
dependencies(wasm32-wasi toolchain_tools COMPILER_RUNTIME ${compiler_runtime})
if(AGE_CALCULATOR_TOOLCHAIN_TOOLS_ONLY)
  return()
endif()

find_program(CMAKE_C_COMPILER NAMES clang REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++ REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${wasm_target})
set(CMAKE_CXX_COMPILER_TARGET ${wasm_target})
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# The page downloads the module: smallest is best.
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Oz -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT -Wl,--strip-all)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(node_path node)
if(node_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${node_path}
                                    ${CMAKE_CURRENT_LIST_DIR}/../tests/wasi_node.mjs)
endif()
