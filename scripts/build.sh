#!/bin/sh
# Configures and builds one build tree: scripts/build.sh DIR [cmake options]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$here" -B "$here/$dir" "$@" >/dev/null
cmake --build "$here/$dir" -j "$(nproc)"
