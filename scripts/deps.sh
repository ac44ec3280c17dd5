#!/usr/bin/env bash
# Installs from Debian 12's packages what the programs need (run as root, or
# with sudo):
#   bash scripts/deps.sh run    building and running zelpocket, zelctl, zelsim
#   bash scripts/deps.sh test   that, and what the tests, the checks, the
#                               package and the benchmarks need
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

run_set=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
  fonts-dejavu-core
)
test_set=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy python3
  xvfb xauth xdotool
  dpkg-dev lintian desktop-file-utils appstream man-db bash-completion
  dbus-daemon python3-dbusmock systemd
)

case "${1:-}" in
  run) packages=("${run_set[@]}") ;;
  test) packages=("${run_set[@]}" "${test_set[@]}") ;;
  *)
    echo "usage: scripts/deps.sh run|test" >&2
    exit 2
    ;;
esac

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
