#!/usr/bin/env bash
# Builds the project as others build it, each variant in a folder of its
# own (build-<variant>/), and runs its tests. CI runs the default ones after
# test.sh.
#
#   scripts/variants.sh [variant...]
#     (default: clang debian release i386 packager fedora clang-long ubsan
#      mips64el)
#
#   clang      clang, Release
#   clang-long clang, RelWithDebInfo (clang's own debug information), every
#              test, the long ones and memcheck included
#   fedora     Fedora's packaging flags (LTO, -Wp,-D_FORTIFY_SOURCE=3,
#              -Wp,-D_GLIBCXX_ASSERTIONS, ...) in CFLAGS, CXXFLAGS and
#              LDFLAGS, RelWithDebInfo, every test
#   ubsan      clang with -fsanitize=undefined -fno-sanitize-recover=all in
#              the packager's own CFLAGS, CXXFLAGS and LDFLAGS (not the
#              project's ROOTFIND_SANITIZE), every test
#   debian     Debian's packaging flags, as debhelper passes them to CMake:
#              build type None, the flags of `DEB_BUILD_MAINT_OPTIONS=
#              hardening=+all dpkg-buildflags`, CPPFLAGS folded into CFLAGS
#              and CXXFLAGS (fortified)
#   i386       32-bit x86 as GCC builds for it (g++ -m32, x87 maths, which
#              the build turns to SSE2): the programs, the test preload
#              libraries, GoogleTest (built from /usr/src/googletest) and
#              the tests, all run but those that cannot run on a 64-bit
#              host (see run_i386)
#   mips64el   64-bit little-endian MIPS (Debian's mips64el): GoogleTest,
#              the programs, the preload libraries and the tests cross-built
#              with g++-mips64el-linux-gnuabi64 (cmake/mips64el-linux-
#              gnuabi64.cmake), the tests run under qemu-user, long ones
#              included, all but those that cannot run there (see
#              run_mips64el)
#   packager   a distribution's build daemon: the source tarball, made by
#              cpack and unpacked afresh, built in obj-<triplet>/ inside it
#              with debhelper's CMake arguments and the debian variant's
#              flags, then every test, long ones included, run as nobody with
#              HOME=/nonexistent, standard input on /dev/null and no
#              controlling terminal
#   release relwithdebinfo debug minsizerel    GCC with that build type
#
# Under CI (CI set in the environment) a variant's tests that failed run
# once more, as test.sh's do; those that pass then are named at the end as
# passed only at the second try, and do not fail the run.
#
# All but packager make warnings errors, as the developer presets do; a
# packager's build never stops on a warning. clang, debian and the GCC
# build types run the tests but the long ones. fedora and ubsan take their
# flags from the environment at a first configure, as a packager's build
# does, so their folders are made afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
variants=("$@")
[ ${#variants[@]} -gt 0 ] ||
  variants=(clang debian release i386 packager fedora clang-long ubsan mips64el)

export ROOTFIND_WITH_TESTS=1
extra=()
case " ${variants[*]} " in *" clang "* | *" clang-long "*) extra+=(clang) ;; esac
# clang's UBSan runtime comes with libclang-rt-dev, which clang only recommends.
case " ${variants[*]} " in *" ubsan "*) extra+=(clang libclang-rt-dev) ;; esac
case " ${variants[*]} " in *" i386 "* | *" mips64el "*) extra+=(googletest) ;; esac
ROOTFIND_EXTRA_PACKAGES="${extra[*]}"
source scripts/prerequisites.sh
jobs=$(nproc)
developer=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON)
run_tests=(ctest -j 8 --timeout 300 --output-on-failure --no-tests=error)
again=()

# tests_pass command...: runs a ctest command; under CI, when it fails, runs
# it again with --rerun-failed, which takes just the tests that failed.
tests_pass() {
  "$@" && return 0
  [ -n "${CI:-}" ] || return 1
  echo "== $variant: CI: the failed tests once more" >&2
  "$@" --rerun-failed || return 1
  again+=("$variant")
}

# Run from the folder that dpkg-buildflags takes for the package's
# (-ffile-prefix-map).
debian_flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }

# Debian's MIPS cross compiler conflicts with gcc-multilib (g++-multilib's
# own): the i386 and mips64el variants each install theirs as they start,
# and apt removes the other's.
variant_packages() {
  ROOTFIND_EXTRA_PACKAGES="$*"
  source scripts/prerequisites.sh
}

# build_googletest prefix cmake-argument...: GoogleTest from Debian's
# sources, built for the target the arguments name and installed in prefix.
build_googletest() {
  local prefix=$1
  shift
  cmake -S /usr/src/googletest -B "$prefix/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
    "$@" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$prefix/build" -j "$jobs"
  cmake --install "$prefix/build" >/dev/null
}

# GoogleTest and everything of ours built with -m32. The tests that start
# the host's own 64-bit programs with a 32-bit preload library (the shells
# of job_control, the driver's self-tests), valgrind (which needs the
# 32-bit libc's debugging symbols) and the package (whose architecture is
# the host's) are left out; the scenario, reliability and fuzz tests drive
# the 32-bit programs.
run_i386() {
  variant_packages g++-multilib
  local dir=build-i386
  local gtest=$PWD/$dir/googletest
  local m32=(-DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32)
  build_googletest "$gtest" "${m32[@]}"
  cmake -S . -B "$dir" "${developer[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${m32[@]}" \
    -DCMAKE_PREFIX_PATH="$gtest" >/dev/null
  cmake --build "$dir" -j "$jobs"
  tests_pass "${run_tests[@]}" --test-dir "$dir" -LE '^(job_control|driver|memcheck|packaging)$'
}

# Cross-built for mips64el, run under qemu-user: the test binaries by ctest
# (CMAKE_CROSSCOMPILING_EMULATOR), the programs they start through the
# driver's ROOTFIND_WRAPPER. qemu's static build, whose host side ignores
# LD_PRELOAD and leaves it to the program's own loader (the dynamic one's
# host loader would complain about the MIPS preload libraries on the
# terminal). What cannot run there:
# - job_control's shells: the host's dash and bash cannot run under the
#   wrapper, and started without it they would exec the MIPS programs with
#   the host kernel, which runs them only through binfmt_misc: not set up
#   here, and registering it needs privileges over the host;
# - driver: its self-tests start host shell scripts, and the probe with
#   the preload libraries, as the program; fuzz: it execs the programs
#   itself, without the wrapper; memcheck: valgrind runs no MIPS code;
#   packaging: the package is the host's architecture;
# - a program that dies by a signal that dumps core (SIGQUIT, SIGILL,
#   SIGTRAP, SIGABRT, SIGSEGV, SIGBUS, SIGFPE): qemu writes "qemu: uncaught
#   target signal ..." on the terminal, which the byte-exact checks see;
# - SIGRTMAX: MIPS has 127 signals, the host 64, and qemu maps the
#   real-time ones onto the host's that are left, not as far as 127.
run_mips64el() {
  variant_packages g++-mips64el-linux-gnuabi64 qemu-user-static
  local dir=build-mips64el
  local gtest=$PWD/$dir/googletest
  local sysroot=/usr/mips64el-linux-gnuabi64
  local toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mips64el-linux-gnuabi64.cmake")
  build_googletest "$gtest" "${toolchain[@]}"
  cmake -S . -B "$dir" "${developer[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${toolchain[@]}" \
    -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ROOTFIND_WRAPPER="qemu-mips64el-static -L $sysroot" tests_pass "${run_tests[@]}" --test-dir "$dir" \
    -LE '^(driver|fuzz|memcheck|packaging)$' \
    -E '^job_control[.]Shells/|_(SIG(QUIT|ILL|TRAP|ABRT|SEGV|BUS|FPE|RTMAX)|sigquit)$'
}

# Fedora's flags as its %cmake macro passes them (redhat-rpm-config, on
# x86-64), less the -specs= options, which name files that only Fedora's
# GCC has.
fedora_flags=(-O2 -flto=auto -ffat-lto-objects -g -grecord-gcc-switches -pipe -Wall
  -Werror=format-security -Wp,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS
  -fstack-protector-strong -fasynchronous-unwind-tables -fstack-clash-protection
  -fcf-protection)
fedora_ldflags=(-Wl,-z,relro -Wl,--as-needed -Wl,-z,now -flto=auto)
ubsan_flags=(-fsanitize=undefined -fno-sanitize-recover=all)

# run_with_flags dir cflags ldflags cmake-argument...: a fresh build with
# the flags in CFLAGS, CXXFLAGS and LDFLAGS, as a packager passes them, and
# every test.
run_with_flags() {
  local dir=$1 flags=$2 ldflags=$3
  shift 3
  rm -rf "$dir"
  CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="$ldflags" cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  tests_pass "${run_tests[@]}" --test-dir "$dir"
}

run_packager() {
  local dir=$PWD/build-packager
  local as_builder=()
  rm -rf "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    as_builder=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # Every folder above the build must let nobody through; a checkout in
    # root's home does not.
    if ! "${as_builder[@]}" test -x "$PWD"; then
      dir=$(mktemp -d "${TMPDIR:-/tmp}/rootfind-packager.XXXXXX")
      chmod 755 "$dir"
      echo "nobody cannot enter $PWD: building in $dir" >&2
    fi
  else
    echo "Not root: the tests run as $(id -un), not as nobody" >&2
  fi
  mkdir -p "$dir/configured" "$dir/unpacked"

  # The source tarball, as the README makes it, from a configured build.
  cmake -S . -B "$dir/configured" -DBUILD_TESTING=OFF >/dev/null
  (cd "$dir/configured" && cpack --config CPackSourceConfig.cmake >/dev/null)
  local tarball
  tarball=$(echo "$dir"/configured/rootfind-*.tar.gz)
  tar -xzf "$tarball" -C "$dir/unpacked"
  local src
  src=$dir/unpacked/$(basename "$tarball" .tar.gz)
  local obj
  obj=$src/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)

  # dh_auto_configure's arguments in compat 13 (but the verbose makefile),
  # and the environment it sets: dpkg-buildflags' flags, with CPPFLAGS
  # folded in, since CMake does not read it.
  local cppflags cflags cxxflags ldflags
  cppflags=$(cd "$src" && debian_flag CPPFLAGS)
  cflags=$(cd "$src" && debian_flag CFLAGS)
  cxxflags=$(cd "$src" && debian_flag CXXFLAGS)
  ldflags=$(cd "$src" && debian_flag LDFLAGS)
  local environment=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/nonexistent
                     "CFLAGS=$cflags $cppflags" "CXXFLAGS=$cxxflags $cppflags"
                     "CPPFLAGS=$cppflags" "LDFLAGS=$ldflags")
  local configure=(-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None
                   -DCMAKE_INSTALL_SYSCONFDIR=/etc -DCMAKE_INSTALL_LOCALSTATEDIR=/var
                   -DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
                   -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DFETCHCONTENT_FULLY_DISCONNECTED=ON
                   -DCMAKE_INSTALL_RUNSTATEDIR=/run -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
                   "-GUnix Makefiles"
                   "-DCMAKE_INSTALL_LIBDIR=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)")

  # As the build daemon's user: a session of its own, so no controlling
  # terminal, and standard input on /dev/null.
  mkdir "$obj"
  [ ${#as_builder[@]} -eq 0 ] || chown nobody:nogroup "$obj"
  builder() { (cd "$obj" && setsid --wait env -i "${environment[@]}" "${as_builder[@]}" "$@" </dev/null); }
  builder cmake "${configure[@]}" .. >/dev/null
  builder cmake --build . -j "$jobs"
  tests_pass builder "${run_tests[@]}"
}

for variant in "${variants[@]}"; do
  args=("${developer[@]}")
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
    clang-long)
      args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    fedora) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    ubsan)
      args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    i386|mips64el|packager) ;;
    release) args+=(-DCMAKE_BUILD_TYPE=Release) ;;
    relwithdebinfo) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    debug) args+=(-DCMAKE_BUILD_TYPE=Debug) ;;
    minsizerel) args+=(-DCMAKE_BUILD_TYPE=MinSizeRel) ;;
    *) echo "Unknown variant '$variant'. One of: clang clang-long debian fedora i386 mips64el packager ubsan release relwithdebinfo debug minsizerel" >&2
       exit 2 ;;
  esac
  dir=build-$variant
  echo "== $variant build ($dir)" >&2
  case "$variant" in
    i386) run_i386 ;;
    mips64el) run_mips64el ;;
    packager) run_packager ;;
    fedora) run_with_flags "$dir" "${fedora_flags[*]}" "${fedora_ldflags[*]}" "${args[@]}" ;;
    ubsan) run_with_flags "$dir" "${ubsan_flags[*]}" "${ubsan_flags[*]}" "${args[@]}" ;;
    clang-long)
      cmake -S . -B "$dir" "${args[@]}" >/dev/null
      cmake --build "$dir" -j "$jobs"
      tests_pass "${run_tests[@]}" --test-dir "$dir" ;;
    *)
      cmake -S . -B "$dir" "${args[@]}" >/dev/null
      cmake --build "$dir" -j "$jobs"
      tests_pass "${run_tests[@]}" --test-dir "$dir" -LE long ;;
  esac
done
if [ ${#again[@]} -gt 0 ]; then
  echo "variants.sh: tests passed only at the second try (their first output is above) in: ${again[*]}" >&2
fi
