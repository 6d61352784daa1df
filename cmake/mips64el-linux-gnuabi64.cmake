# Cross-building for 64-bit little-endian MIPS with Debian's cross
# compiler (g++-mips64el-linux-gnuabi64). Test binaries run under
# qemu-user, the target's libraries taken from the cross sysroot; the
# static build of qemu, since the dynamic one would try to load the target
# libraries that the tests preload into the programs itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(CMAKE_C_COMPILER mips64el-linux-gnuabi64-gcc)
set(CMAKE_CXX_COMPILER mips64el-linux-gnuabi64-g++)

set(ROOTFIND_SYSROOT /usr/mips64el-linux-gnuabi64)
set(CMAKE_FIND_ROOT_PATH ${ROOTFIND_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips64el-static -L ${ROOTFIND_SYSROOT})
