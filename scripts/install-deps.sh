#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the demo and the
# comparison benchmark (bench/compare.sh) and the fuzz targets (fuzz/run.sh) need.
# Installs nothing when everything is there already.
set -euo pipefail

packages=(
  cmake make g++ g++-multilib binutils      # build, and the 32-bit layout check
  googletest libgtest-dev libbenchmark-dev  # tests and benchmarks
  sharutils uudeview                        # decoders of the robot's uuencoded parts
  crashmail                                 # the tosser of the interoperation tests
  binkd                                     # the mailer of the attach delivery test
  ifgate                                    # the Internet gateway of the gateway test
  dpkg-dev file                             # cpack's Debian package (dpkg-shlibdeps, dpkg-buildflags)
  lintian sudo logrotate                    # the package's test: lintian, the setup recipe, rotation
  valgrind time                             # bench/compare.sh: instructions, peak memory
  clang libclang-rt-dev                     # fuzz targets: clang and its libFuzzer runtime
  clang-format                              # the layout of the sources, checked (scripts/check_format.sh)
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
