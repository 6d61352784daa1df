# Cross-building for another Debian architecture with Debian's cross
# compiler for its GNU triplet (package g++-<triplet>), e.g.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/cross-debian.cmake \
#         -DROOTFIND_TRIPLET=aarch64-linux-gnu
# (dpkg-architecture -a<arch> -qDEB_HOST_GNU_TYPE names an architecture's
# triplet). Test binaries run under qemu-user, the target's libraries taken
# from the cross sysroot, /usr/<triplet>: the static build of qemu
# (qemu-user-static), since the dynamic one would try to load the target
# libraries that the tests preload into the programs itself. ROOTFIND_QEMU
# names that qemu, for whatever else runs the target's programs.
if(NOT ROOTFIND_TRIPLET)
  message(FATAL_ERROR " Set ROOTFIND_TRIPLET to the target's GNU triplet, e.g. aarch64-linux-gnu")
endif()
# try_compile's projects read this file again: they need the triplet too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROOTFIND_TRIPLET)

string(REGEX MATCH "^[^-]+" cpu "${ROOTFIND_TRIPLET}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cpu})
set(CMAKE_C_COMPILER ${ROOTFIND_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ROOTFIND_TRIPLET}-g++)

set(ROOTFIND_SYSROOT /usr/${ROOTFIND_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${ROOTFIND_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu names a CPU as the triplet does, but for these.
if(cpu MATCHES "^i[3-6]86$")
  set(qemu_cpu i386)
elseif(cpu MATCHES "^arm")
  set(qemu_cpu arm)
elseif(cpu MATCHES "^powerpc")
  string(REGEX REPLACE "^powerpc" "ppc" qemu_cpu "${cpu}")
else()
  set(qemu_cpu ${cpu})
endif()
set(ROOTFIND_QEMU "qemu-${qemu_cpu}-static -L ${ROOTFIND_SYSROOT}" CACHE STRING
    "The command that runs the target's programs on this machine")
separate_arguments(emulator UNIX_COMMAND "${ROOTFIND_QEMU}")
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
