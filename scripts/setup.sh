#!/bin/sh
# Installs what the build needs from Debian's packages, when it is missing.
# Safe to run any number of times.
set -e
need=""
# binkd is the mailer the end-to-end tests hand QUIL's outbound to; tmux
# gives the terminal tests a real terminal; man-db and groff-base render
# the manual pages, dpkg-dev and file let CPack build the Debian package
# and lintian checks it;
# libarchive-dev reads the FILE_ID.DIZ of received archives; libdeflate-dev
# computes the CRC-32 of received files; libmimalloc-dev is the programs'
# allocator; clang and libclang-rt-14-dev build the fuzz targets with
# libFuzzer (scripts/fuzz.sh); chromium opens the status page headless in
# its test, which reads the report's JSON with nlohmann-json3-dev.
for pkg in cmake g++ make clang libclang-rt-14-dev zlib1g-dev libdeflate-dev libmimalloc-dev libarchive-dev libncurses-dev libgtest-dev libsqlite3-dev python3 tmux binkd \
           man-db groff-base dpkg-dev file lintian chromium nlohmann-json3-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
if [ -n "$need" ]; then
  echo "setup: installing$need"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # RUNLEVEL=1: the mailer's package must not start a daemon of its own.
  $SUDO env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 apt-get install -y -qq $need
fi
