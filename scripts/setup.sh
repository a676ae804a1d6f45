#!/bin/sh
# Installs what the build needs from Debian's packages, when it is missing.
# Safe to run any number of times.
set -e
need=""
for pkg in cmake g++ make zlib1g-dev libncurses-dev libgtest-dev libsqlite3-dev python3 tmux; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
if [ -n "$need" ]; then
  echo "setup: installing$need"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
fi
