# CMake before 3.26 has no WASI platform and warns of it; CMakeLists.txt
# names the executables .wasm whichever CMake builds them.
