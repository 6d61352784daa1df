#!/usr/bin/env bash
# Builds the project as others build it, each variant in a folder of its
# own (build-<variant>/) with the tests on and warnings as errors, and runs
# its tests but the long ones. CI runs the default ones after test.sh.
#
#   scripts/variants.sh [variant...]     (default: clang debian release)
#
#   clang                         clang, Release
#   debian                        Debian's packaging flags, as debhelper passes
#                                 them to CMake: build type None, the flags of
#                                 `DEB_BUILD_MAINT_OPTIONS=hardening=+all
#                                 dpkg-buildflags`, CPPFLAGS folded into CFLAGS
#                                 and CXXFLAGS (fortified)
#   release relwithdebinfo debug minsizerel    GCC with that build type
set -euo pipefail
cd "$(dirname "$0")/.."
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(clang debian release)

export ROOTFIND_WITH_TESTS=1
case " ${variants[*]} " in *" clang "*) ROOTFIND_EXTRA_PACKAGES="clang" ;; esac
source scripts/prerequisites.sh
jobs=$(nproc)

debian_flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }

for variant in "${variants[@]}"; do
  args=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON)
  case "$variant" in
    clang)
      args+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    debian)
      ldflags=$(debian_flag LDFLAGS)
      args+=(-DCMAKE_BUILD_TYPE=None
             "-DCMAKE_C_FLAGS=$(debian_flag CFLAGS) $(debian_flag CPPFLAGS)"
             "-DCMAKE_CXX_FLAGS=$(debian_flag CXXFLAGS) $(debian_flag CPPFLAGS)"
             "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
             "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags") ;;
    release) args+=(-DCMAKE_BUILD_TYPE=Release) ;;
    relwithdebinfo) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    debug) args+=(-DCMAKE_BUILD_TYPE=Debug) ;;
    minsizerel) args+=(-DCMAKE_BUILD_TYPE=MinSizeRel) ;;
    *) echo "Unknown variant '$variant'. One of: clang debian release relwithdebinfo debug minsizerel" >&2
       exit 2 ;;
  esac
  dir=build-$variant
  echo "== $variant build ($dir)" >&2
  cmake -S . -B "$dir" "${args[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -LE long -j 8 --timeout 300 --output-on-failure --no-tests=error
done
