#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: installs what is missing,
# configures and builds, then either starts the program or runs the tests.
#   scripts/kalvora.sh run     build and start Kalvora
#   scripts/kalvora.sh test    build and run the whole test suite
#   scripts/kalvora.sh build   only build
#   scripts/kalvora.sh bench   build and run the benchmarks
#   scripts/kalvora.sh package build the Debian package kalvora_<version>_<arch>.deb
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KALVORA_BUILD_DIR:-$here/build}"
build_type="${KALVORA_BUILD_TYPE:-RelWithDebInfo}"
mode="${1:-run}"

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n qt6-wayland
  libsqlite3-dev libzip-dev zlib1g-dev libhpdf-dev libical-dev libfontconfig-dev fonts-dejavu-core
  libbenchmark-dev
  xvfb xauth
  desktop-file-utils appstream
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Builds the given targets (all when none are given).
configure_and_build() {
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${launcher[@]}" >/dev/null
  cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
}

install_missing
# The backup benchmark compares with zip and unzip on the same tree.
if [ "$mode" = bench ]; then packages=(zip unzip); install_missing; fi
# The PDF tests read their files back with pdftotext; the smoke test starts
# the program on a Wayland compositor and shows a crash's backtrace.
if [ "$mode" = test ]; then packages=(poppler-utils weston gdb); install_missing; fi
case "$mode" in
  run) configure_and_build kalvora ;;   # starting needs only the program
  bench) configure_and_build kalvora_bench kalvora_startup_bench ;;
  package) configure_and_build kalvora_install_files ;;
  *) configure_and_build ;;
esac

case "$mode" in
  build) ;;
  run)
    # Without a display (a server, CI) there is nothing to show the window on.
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec xvfb-run -a "$build_dir/src/kalvora"
    fi
    exec "$build_dir/src/kalvora"
    ;;
  test)
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"
    ;;
  bench)
    if [ -x "$build_dir/bench/kalvora_bench" ]; then "$build_dir/bench/kalvora_bench"; fi
    # Start-up is timed to the first painted frame: it needs a display. A
    # server that resets whenever its last client leaves would make every
    # start pay for the reset and squeeze the ratios: -noreset.
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      xvfb-run -a -s "-noreset -screen 0 1600x1000x24" "$build_dir/bench/kalvora_startup_bench"
    else
      "$build_dir/bench/kalvora_startup_bench"
    fi
    ;;
  package)
    # Names the package it wrote in its last line.
    (cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake)
    ;;
  *)
    echo "usage: $0 run|test|build|bench|package" >&2
    exit 2
    ;;
esac
