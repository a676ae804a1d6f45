#!/bin/sh
# Lays out a small demo BBS tree in demo-run/ (or the folder given), runs
# quil over it and shows the log and what the run wrote. Installs missing
# packages and builds first; safe to run again (the tree is laid out anew).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
tree=${1:-"$here/demo-run"}
rm -rf "$tree"
python3 "$here/demo/make_tree.py" "$tree" >/dev/null
# The BBS's system files for a demo system (in place of the ones the tree
# script writes for the tests), and its file database, empty as a new BBS
# has it.
QUIL_DRIVE_C="$tree/c" "$here/build/quildb" init-wildcat 'C:\WC30' 'C:\WC30\DB' \
  'C:\WC30\FILES\UTIL' 'C:\WC30\FILES\NODELIST'
QUIL_DRIVE_C="$tree/c" "$here/build/quildb" create 'C:\WC30\DB\ALLFILES'
cd "$tree"
echo "--- quil --check:"
QUIL_DRIVE_C="$tree/c" WCNODEID=1 "$here/build/quil" --check || true
status=0
QUIL_DRIVE_C="$tree/c" WCNODEID=1 "$here/build/quil" || status=$?
echo "--- quil ended with exit code $status; QUIL.LOG:"
tr -d '\r' < QUIL.LOG
echo "--- the file database after the run (quildb list):"
QUIL_DRIVE_C="$tree/c" "$here/build/quildb" list 'C:\WC30\DB\ALLFILES' || true
echo "--- files in the demo tree after the run:"
(cd "$tree" && find . -type f | sort)
