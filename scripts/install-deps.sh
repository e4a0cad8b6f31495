#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Installs the Debian packages (Debian 12, bookworm) the builds need; without root, prints the command
# and stops. `install-deps.sh sim` installs only what ptsim's build needs (make run); with no argument,
# everything make test needs; `install-deps.sh integration` those `make integration` needs on top;
# `install-deps.sh format` what `make format` needs.
set -euo pipefail

# Package -> what it gives the build.
#   g++-multilib          the i686 (-m32) host build of the module and the simulator
#   googletest            GoogleTest/GoogleMock sources, built for i686 by our CMake
#   libtomlplusplus-dev   scenario files (toml++)
#   clang lld llvm        the target image (clang for COFF i686, lld-link), nm/objdump checks, fuzzers
#   libclang-rt-14-dev    clang's sanitizer and libFuzzer runtimes, i386 included
#   cmake ninja-build     configure and build
#   valgrind              memcheck over the scenario suite
#   python3               the image, symbol and stack checks, the firmware-volume tool, the real-core runner
#   qemu-system-x86       the real-core tests: qemu-system-i386 boots the image under the firmware's PEI core
#   ovmf-ia32             the firmware they boot: its 32-bit code flash and variable-store template
#   zip unzip             the continuous-fuzzing build's seed corpora
#   man-db                `man ptsim` for the page `make install` installs
#   clang-format          the house layout of the C and C++ sources (make format, ctest format); version 14
#   flake8                the Python scripts' lint (ctest lint)
SIM_PACKAGES=(g++-multilib libtomlplusplus-dev cmake ninja-build make python3)
FORMAT_PACKAGES=(clang-format python3)
PACKAGES=("${SIM_PACKAGES[@]}" googletest clang lld llvm libclang-rt-14-dev valgrind qemu-system-x86 ovmf-ia32
          zip unzip man-db clang-format flake8)

# `make integration`: the reference platform built from Debian's source package.
#   dpkg-dev              dpkg-source: unpacks the source package, checks its checksums, applies its patches
#   patch                 takes back the one patch that needs secure boot
#   gcc g++ make          BaseTools and the platform (the GCC5 tool chain)
#   uuid-dev              BaseTools' GenFv and friends
#   nasm                  the platform's assembly sources
#   acpica-tools          iasl, the platform's ACPI tables
INTEGRATION_PACKAGES=(dpkg-dev patch gcc g++ make uuid-dev nasm acpica-tools python3 qemu-system-x86 ovmf-ia32)
case ${1:-all} in
  sim) PACKAGES=("${SIM_PACKAGES[@]}") ;;
  integration) PACKAGES=("${INTEGRATION_PACKAGES[@]}") ;;
  format) PACKAGES=("${FORMAT_PACKAGES[@]}") ;;
  all) ;;
  *) echo "usage: $0 [sim|integration|format]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

cmd="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root (through sudo, su or however this machine grants it), then run make again:" >&2
  echo "  $cmd" >&2
  exit 1
fi

echo "Installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
echo "apt-get update: reading the package lists"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
