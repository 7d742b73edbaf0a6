# CMake has no WASI system of its own; this is what it needs to know of one.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
