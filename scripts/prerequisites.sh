# Installs, on a Debian machine, what building and testing need and the
# machine lacks. Sourced by run.sh and test.sh.
#
# Quiet and unattended: apt-get asks nothing (DEBIAN_FRONTEND, passed
# through sudo, which would drop it from the environment) and brings no
# recommended packages (g++'s would bring X11). Its output goes to a log;
# a line tells of each step, and if one fails, the end of the log shows.

need_packages=()
command -v g++ >/dev/null 2>&1 || need_packages+=(g++)
command -v cmake >/dev/null 2>&1 || need_packages+=(cmake)
command -v make >/dev/null 2>&1 || need_packages+=(make)
if [ "${ROOTFIND_WITH_TESTS:-0}" = 1 ]; then
  [ -f /usr/include/gtest/gtest.h ] || need_packages+=(libgtest-dev)
  command -v valgrind >/dev/null 2>&1 || need_packages+=(valgrind)
  # The job-control tests run the programs from interactive dash, bash and
  # mksh.
  command -v dash >/dev/null 2>&1 || need_packages+=(dash)
  command -v mksh >/dev/null 2>&1 || need_packages+=(mksh)
  # Manual page lint, and the Debian package with its computed dependencies.
  command -v groff >/dev/null 2>&1 || need_packages+=(groff-base)
  command -v lexgrog >/dev/null 2>&1 || need_packages+=(man-db)
  command -v dpkg-shlibdeps >/dev/null 2>&1 || need_packages+=(dpkg-dev)
  command -v file >/dev/null 2>&1 || need_packages+=(file)
  # Debian's checks of the package; the house style of the sources.
  command -v lintian >/dev/null 2>&1 || need_packages+=(lintian)
  command -v clang-format >/dev/null 2>&1 || need_packages+=(clang-format)
  # test.sh and scripts/variants.sh read ctest's JUnit records with it.
  command -v python3 >/dev/null 2>&1 || need_packages+=(python3)
  # The docs tests render the picture of a session with it.
  command -v termtosvg >/dev/null 2>&1 || need_packages+=(termtosvg)
fi
# More packages, by name, for a build of another kind (scripts/variants.sh).
for extra in ${ROOTFIND_EXTRA_PACKAGES:-}; do
  dpkg -s "$extra" >/dev/null 2>&1 || need_packages+=("$extra")
done

if [ ${#need_packages[@]} -gt 0 ]; then
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "Missing: ${need_packages[*]}. Install them with your package manager and try again." >&2
    exit 1
  fi
  # Waits for another apt-get that holds the lock, rather than failing.
  apt_cmd=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      # A fresh machine's package lists are empty: update them first.
      echo "Missing: ${need_packages[*]}. Install them as root, then try again:" >&2
      echo "  apt-get update && apt-get install --no-install-recommends ${need_packages[*]}" >&2
      exit 1
    fi
    apt_cmd=(sudo "${apt_cmd[@]}")
  fi
  apt_log=$(mktemp "${TMPDIR:-/tmp}/rootfind-apt.XXXXXX.log")
  # Runs one step of apt-get, its output added to the log; stops with the
  # log's end if it fails.
  apt_step() {
    local what=$1
    shift
    echo "  $what" >&2
    if ! "${apt_cmd[@]}" "$@" >>"$apt_log" 2>&1 </dev/null; then
      echo "Failed: ${apt_cmd[*]} $*. The end of its output (all of it in $apt_log):" >&2
      tail -n 25 "$apt_log" >&2
      exit 1
    fi
  }
  echo "Installing ${need_packages[*]} ..." >&2
  apt_step "updating the package lists" update
  apt_step "installing" install -y --no-install-recommends "${need_packages[@]}"
  rm -f "$apt_log"
  unset -f apt_step
fi
