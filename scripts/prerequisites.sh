# Installs, on a Debian machine, what building and testing need and the
# machine lacks. Sourced by run.sh and test.sh.

need_packages=()
command -v g++ >/dev/null 2>&1 || need_packages+=(g++)
command -v cmake >/dev/null 2>&1 || need_packages+=(cmake)
command -v make >/dev/null 2>&1 || need_packages+=(make)
if [ "${ROOTFIND_WITH_TESTS:-0}" = 1 ]; then
  [ -f /usr/include/gtest/gtest.h ] || need_packages+=(libgtest-dev)
  command -v valgrind >/dev/null 2>&1 || need_packages+=(valgrind)
  # The job-control tests run the programs from interactive dash and bash.
  command -v dash >/dev/null 2>&1 || need_packages+=(dash)
  # Manual page lint, and the Debian package with its computed dependencies.
  command -v groff >/dev/null 2>&1 || need_packages+=(groff-base)
  command -v lexgrog >/dev/null 2>&1 || need_packages+=(man-db)
  command -v dpkg-shlibdeps >/dev/null 2>&1 || need_packages+=(dpkg-dev)
  command -v file >/dev/null 2>&1 || need_packages+=(file)
  # Debian's checks of the package; the house style of the sources.
  command -v lintian >/dev/null 2>&1 || need_packages+=(lintian)
  command -v clang-format >/dev/null 2>&1 || need_packages+=(clang-format)
fi
for extra in ${ROOTFIND_EXTRA_PACKAGES:-}; do
  dpkg -s "$extra" >/dev/null 2>&1 || need_packages+=("$extra")
done

if [ ${#need_packages[@]} -gt 0 ]; then
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "Missing: ${need_packages[*]}. Install them with your package manager and try again." >&2
    exit 1
  fi
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing: ${need_packages[*]}. Install them as root, then try again:" >&2
      echo "  apt-get install ${need_packages[*]}" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "Installing ${need_packages[*]} ..." >&2
  "${sudo_cmd[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need_packages[@]}" >&2
fi
