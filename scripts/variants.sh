#!/usr/bin/env bash
# Builds the project as others build it, each variant in a folder of its
# own (build-<variant>/), and runs its tests. CI runs the default ones after
# test.sh.
#
#   scripts/variants.sh [variant...]
#     (default: clang debian release i386 packager fedora clang-long ubsan
#      mips64el)
#
# Most variants are a compiler and flags: each is a preset of that name in
# CMakePresets.json (configure, build, test and workflow), run here as
# anyone can run it, `cmake --workflow --preset <variant> --fresh`:
#
#   clang      clang, Release, all tests but the long ones
#   clang-long clang, RelWithDebInfo (clang's own debug information), every
#              test, the long ones and memcheck included
#   release relwithdebinfo debug minsizerel
#              GCC with that build type, all tests but the long ones
#   debian     Debian's packaging flags, as debhelper passes them to CMake:
#              build type None, the flags of `DEB_BUILD_MAINT_OPTIONS=
#              hardening=+all dpkg-buildflags`, CPPFLAGS folded into CFLAGS
#              and CXXFLAGS (fortified), all tests but the long ones. The
#              preset holds them as written; this script first checks that
#              they are dpkg-buildflags' own on this machine.
#   fedora     Fedora's packaging flags (LTO, -Wp,-D_FORTIFY_SOURCE=3,
#              -Wp,-D_GLIBCXX_ASSERTIONS, ...) in CFLAGS, CXXFLAGS and
#              LDFLAGS, RelWithDebInfo, every test; as its %cmake macro
#              passes them on x86-64, less the -specs= options, which name
#              files that only Fedora's GCC has
#   ubsan      clang with -fsanitize=undefined -fno-sanitize-recover=all in
#              the packager's own CFLAGS, CXXFLAGS and LDFLAGS (not the
#              project's ROOTFIND_SANITIZE), every test
#
# The developer presets make warnings errors; fedora and ubsan take their
# flags from the environment at a first configure, as a packager's build
# does, hence --fresh. The others are what presets cannot say:
#
#   i386       32-bit x86 as GCC builds for it (g++ -m32, x87 maths, which
#              the build turns to SSE2): the programs, the test preload
#              libraries, GoogleTest (built from /usr/src/googletest) and
#              the tests, all run but those that cannot run on a 64-bit
#              host (see run_i386)
#   packager   a distribution's build daemon: the source tarball, made by
#              cpack and unpacked afresh, built in obj-<triplet>/ inside it
#              with debhelper's CMake arguments and the debian variant's
#              flags, then every test, long ones included, run as nobody with
#              HOME=/nonexistent, standard input on /dev/null and no
#              controlling terminal; a packager's build never stops on a
#              warning
#   <arch>     any other Debian architecture, by its Debian name (arm64,
#              armhf, armel, ppc64el, riscv64, s390x, mips64el, ...):
#              GoogleTest, the programs, the preload libraries and the tests
#              cross-built with Debian's g++-<triplet>
#              (cmake/cross-debian.cmake), the tests run under qemu-user,
#              long ones included, all but those that cannot run there (see
#              run_cross)
#
# Quiet as test.sh: a line per variant, a counter while its tests run, the
# full output of whatever fails, and one summary at the end that names,
# variant by variant, each skipped test with its reason and each failed
# one. The exit status is not 0 if anything failed. Under CI (CI set in the
# environment) the tests that failed run once more, to tell a steady
# failure from one that comes and goes; either way they fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
variants=("$@")
[ ${#variants[@]} -gt 0 ] ||
  variants=(clang debian release i386 packager fedora clang-long ubsan mips64el)
presets=(clang clang-long release relwithdebinfo debug minsizerel debian fedora ubsan)

export ROOTFIND_WITH_TESTS=1
extra=()
case " ${variants[*]} " in *" clang "* | *" clang-long "*) extra+=(clang) ;; esac
# clang's UBSan runtime comes with libclang-rt-dev, which clang only recommends.
case " ${variants[*]} " in *" ubsan "*) extra+=(clang libclang-rt-dev) ;; esac
ROOTFIND_EXTRA_PACKAGES="${extra[*]}"
source scripts/prerequisites.sh
source scripts/quiet.sh
jobs=8
run_tests_args=(-j 8 --timeout 300 --output-on-failure --no-tests=error
                --output-junit Testing/junit.xml)

# Run from the folder that dpkg-buildflags takes for the package's
# (-ffile-prefix-map).
debian_flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }

# The debian preset's flags are those that dpkg-buildflags gives here.
check_debian_preset() {
  local preset want ldflags
  preset=$(cmake --preset debian -N)
  want=("CMAKE_C_FLAGS=\"$(debian_flag CFLAGS) $(debian_flag CPPFLAGS)\""
        "CMAKE_CXX_FLAGS=\"$(debian_flag CXXFLAGS) $(debian_flag CPPFLAGS)\"")
  ldflags=$(debian_flag LDFLAGS)
  for kind in EXE SHARED MODULE; do want+=("CMAKE_${kind}_LINKER_FLAGS=\"$ldflags\""); done
  for line in "${want[@]}"; do
    if ! grep -Fqx "  $line" <<<"$preset"; then
      echo "The debian preset in CMakePresets.json is not what dpkg-buildflags gives." >&2
      echo "Write dpkg-buildflags' flags into it: $line" >&2
      echo "The preset has:" >&2
      echo "$preset" >&2
      return 1
    fi
  done
}

# Extra packages for one variant. Debian's cross compilers for some
# architectures conflict with gcc-multilib (g++-multilib's own): the i386
# variant and those install theirs as they start, and apt removes the
# other's.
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
    "$@" -DCMAKE_INSTALL_PREFIX="$prefix" &&
    cmake --build "$prefix/build" -j "$jobs" &&
    cmake --install "$prefix/build"
}

# build variant folder cmake-argument...: configures and builds the
# project in folder for a variant that no preset makes, as the developer
# presets would (tests on, warnings errors).
build() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON "$@" &&
    cmake --build "$folder" -j "$jobs"
}

# GoogleTest and everything of ours built with -m32. The driver's
# self-tests, which start the host's own 64-bit programs with a 32-bit
# preload library, valgrind (which needs the 32-bit libc's debugging
# symbols) and the package (whose architecture is the host's) are left
# out; the tests that run the programs from the host's 64-bit shells (job
# control's and the docs') skip, each saying why. The scenario,
# reliability, fuzz and docs tests and job control's own drive the 32-bit
# programs.
run_i386() {
  local dir=$PWD/build-i386
  local m32=(-DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32)
  variant_packages g++-multilib googletest
  step "$quiet_logs/googletest" build_googletest "$dir/googletest" "${m32[@]}" &&
    step "$quiet_logs/build" build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${m32[@]}" \
      -DCMAKE_PREFIX_PATH="$dir/googletest" || return 1
  run_tests i386 "$start" "$dir" ctest --test-dir "$dir" "${run_tests_args[@]}" \
    -LE '^(driver|memcheck|packaging)$'
}

# Cross-built for another Debian architecture, run under qemu-user: the
# test binaries by ctest (CMAKE_CROSSCOMPILING_EMULATOR), the programs they
# start through the driver's ROOTFIND_WRAPPER. qemu's static build, whose
# host side ignores LD_PRELOAD and leaves it to the program's own loader
# (the dynamic one's host loader would complain about the target's preload
# libraries on the terminal). What cannot run there, on every architecture
# tried (mips64el, arm64, armhf):
# - job_control's shells: the host's dash and bash cannot run under the
#   wrapper, and started without it they would exec the target's programs
#   with the host kernel, which runs them only through binfmt_misc: not set
#   up here, and registering it needs privileges over the host;
# - driver: its self-tests start host shell scripts, and the probe with
#   the preload libraries, as the program; fuzz: it execs the programs
#   itself, without the wrapper; memcheck: valgrind runs no such code;
#   packaging: the package is the host's architecture;
# - a program that dies by a signal that dumps core (SIGQUIT, SIGILL,
#   SIGTRAP, SIGABRT, SIGSEGV, SIGBUS, SIGFPE): qemu writes "qemu: uncaught
#   target signal ..." on the terminal, which the byte-exact checks see;
# - SIGRTMAX: qemu maps the target's real-time signals onto those of the
#   host that it has not kept for itself, and these run out before the
#   target's SIGRTMAX (kill fails with EINVAL); on MIPS, with 127 signals
#   to the host's 64, long before.
run_cross() {
  local arch=$1 triplet dir=$PWD/build-$1
  triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  variant_packages "g++-${triplet//_/-}" qemu-user-static googletest
  local toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/cross-debian.cmake"
                   -DROOTFIND_TRIPLET="$triplet")
  step "$quiet_logs/googletest" build_googletest "$dir/googletest" "${toolchain[@]}" &&
    step "$quiet_logs/build" build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${toolchain[@]}" \
      -DGTest_DIR="$dir/googletest/lib/cmake/GTest" || return 1
  local qemu
  qemu=$(sed -n 's/^ROOTFIND_QEMU:STRING=//p' "$dir/CMakeCache.txt")
  ROOTFIND_WRAPPER=$qemu run_tests "$arch" "$start" "$dir" \
    ctest --test-dir "$dir" "${run_tests_args[@]}" \
    -LE '^(driver|fuzz|memcheck|packaging)$' \
    -E '^job_control[.]Shells/|_(SIG(QUIT|ILL|TRAP|ABRT|SEGV|BUS|FPE|RTMAX)|sigquit)$'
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
      echo "  nobody cannot enter $PWD: building in $dir"
    fi
  else
    echo "  not root: the tests run as $(id -un), not as nobody"
  fi
  mkdir -p "$dir/configured" "$dir/unpacked"

  # The source tarball, as BUILDING.md makes it, from a configured build.
  make_tarball() {
    cmake -S . -B "$dir/configured" -DBUILD_TESTING=OFF &&
      (cd "$dir/configured" && cpack --config CPackSourceConfig.cmake)
  }
  step "$quiet_logs/tarball" make_tarball || return 1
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
  build_as_builder() { builder cmake "${configure[@]}" .. && builder cmake --build . -j "$jobs"; }
  step "$quiet_logs/build" build_as_builder || return 1
  run_tests packager "$start" "$obj" builder ctest "${run_tests_args[@]}"
}

# run_preset variant: the variant's workflow preset, from a fresh configure;
# a second try, under CI, through its test preset.
run_preset() {
  if [ "$1" = debian ]; then
    step "$quiet_logs/flags" check_debian_preset || return 1
  fi
  run_tests "$1" "$start" "$PWD/build-$1" cmake --workflow --preset "$1" --fresh -- ctest --preset "$1"
}

for variant in "${variants[@]}"; do
  start=$SECONDS
  if [[ " ${presets[*]} " == *" $variant "* ]]; then
    echo "== $variant: configure, build and test (preset $variant, build-$variant/)"
    run=(run_preset "$variant")
  elif [ "$variant" = i386 ] || [ "$variant" = packager ]; then
    echo "== $variant: configure, build and test"
    run=("run_$variant")
  elif [ "$variant" != "$(dpkg-architecture -qDEB_HOST_ARCH)" ] &&
    dpkg-architecture -L | grep -qx -- "$variant"; then
    echo "== $variant: cross-build and test under qemu-user (build-$variant/)"
    run=(run_cross "$variant")
  else
    echo "Unknown variant '$variant'. One of: ${presets[*]} i386 packager," \
      "or another Debian architecture than this machine's (arm64, armhf, mips64el, ...)" >&2
    exit 2
  fi
  # A step that fails before the tests is named in the summary.
  "${run[@]}" || reports+=("$variant" $((SECONDS - start)) 1 "" "")
done
summary variants.sh
