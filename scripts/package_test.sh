#!/bin/sh
# The Debian package: built with CPack from a configured build tree, checked
# by lintian (no error, no warning), its contents and control files listed,
# unpacked into a temporary root, and the unpacked programs run on a small
# demo tree (--version, init-wildcat, --check). As root, and when no quil
# package is installed yet, it is also installed and purged with dpkg.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

cd "$build"
rm -rf package
cpack -G DEB >"$root/cpack.log" 2>&1 || { cat "$root/cpack.log"; exit 1; }
deb=$(ls package/*.deb)
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$root/contents"
for want in /usr/bin/quil /usr/bin/quildb /usr/share/man/man1/quil.1.gz /usr/share/man/man1/quildb.1.gz \
            /usr/share/man/man5/quil.cfg.5.gz /usr/share/doc/quil/examples/QUIL.CFG \
            /usr/share/doc/quil/examples/binkd-exec.conf /usr/share/doc/quil/examples/binkd-sandbox.conf \
            /usr/share/doc/quil/changelog.gz /usr/share/doc/quil/copyright /etc/quil/quil.conf \
            /lib/systemd/system/quil.service /lib/systemd/system/quil.timer; do
  grep -qx "$want" "$root/contents" || { echo "missing from $deb: $want"; cat "$root/contents"; exit 1; }
done

# Debian's own check: errors and warnings fail the package.
if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "$deb" >"$root/lintian" 2>&1 || true
  if grep -E '^[EW]: ' "$root/lintian"; then echo "lintian found faults in $deb"; exit 1; fi
else
  echo "lintian is not installed: scripts/setup.sh installs it"; exit 1
fi
dpkg-deb -e "$deb" "$root/control"
grep -qx /etc/quil/quil.conf "$root/control/conffiles" || { echo "/etc/quil/quil.conf is no conffile"; exit 1; }
for script in postinst prerm postrm; do
  sh -n "$root/control/$script" || { echo "$script does not parse"; exit 1; }
done
grep -q 'stop quil.timer' "$root/control/prerm" || { echo "prerm does not stop the timer"; exit 1; }
grep -q 'disable quil.timer' "$root/control/postrm" || { echo "postrm does not disable the timer"; exit 1; }

dpkg-deb -x "$deb" "$root/fs"
quil=$root/fs/usr/bin/quil
quildb=$root/fs/usr/bin/quildb
"$quil" --version | grep -q '^QUIL v3.51' || { echo "installed quil --version failed"; exit 1; }

node=$root/node
mkdir -p "$node/wc/db" "$node/wc/files/util" "$node/in" "$node/inmail" "$node/out" "$node/old" "$node/outbound"
"$quildb" init-wildcat "$node/wc" "$node/wc/db" "$node/wc/files/util"
"$quildb" create "$node/wc/db/ALLFILES"
cat >"$node/QUIL.CFG" <<CFG
WILDCAT $node/wc/
INFILES $node/in/
INMAIL $node/inmail/
OUTFILES $node/out/
OLDFILES $node/old/
BINKLEY
OUTBOUND $node/outbound/
ORIGZONE 2
NETNODE 5020/999
CRC ON
AREA $node/wc/files/util UTILS 1
2:5020/1 PW *
CFG
(cd "$node" && "$quil" --check) || { echo "installed quil --check failed"; exit 1; }
[ ! -e "$node/QUIL.LOG" ] || { echo "--check wrote QUIL.LOG"; exit 1; }
# The packaged example on the tree the README's "Set up a node" makes
# (steps 1 and 2, under a scratch root in place of /): --check finds nothing.
srv=$root/readme
"$quildb" init-wildcat "$srv/srv/bbs/wc" "$srv/srv/bbs/wc/db" "$srv/srv/bbs/files/util" "$srv/srv/bbs/files/nodes"
mkdir -p "$srv/srv/bbs/files/util" "$srv/srv/bbs/files/nodes"
"$quildb" create "$srv/srv/bbs/wc/db/ALLFILES" >/dev/null
"$quildb" wildcat "$srv/srv/bbs/wc" >/dev/null || { echo "README step 1 leaves a BBS file missing"; exit 1; }
mkdir -p "$srv/srv/fido/quil" "$srv/srv/fido/inbound/2.5020.1" "$srv/srv/fido/inmail" "$srv/srv/fido/outfiles" \
         "$srv/srv/fido/oldfiles" "$srv/srv/fido/outbound"
sed "s|/srv/|$srv/srv/|g" "$root/fs/usr/share/doc/quil/examples/QUIL.CFG" >"$srv/srv/fido/quil/QUIL.CFG"
(cd "$srv/srv/fido/quil" && "$quil" --check) || { echo "the example QUIL.CFG fails --check on the README's tree"; exit 1; }
grep -qx 'QUIL_DIR=/srv/fido/quil' "$root/fs/etc/quil/quil.conf" || { echo "quil.conf's QUIL_DIR is not the README's"; exit 1; }
# Installed and purged for real, where this may touch the machine: the
# maintainer scripts run, the conffile is kept on remove and gone on purge.
if [ "$(id -u)" -eq 0 ] && ! dpkg -s quil >/dev/null 2>&1; then
  dpkg -i "$deb" >"$root/dpkg.log" 2>&1 || { cat "$root/dpkg.log"; dpkg --purge quil >/dev/null 2>&1; exit 1; }
  /usr/bin/quil --version | grep -q '^QUIL v3.51' || { echo "installed /usr/bin/quil failed"; dpkg --purge quil; exit 1; }
  dpkg -r quil >>"$root/dpkg.log" 2>&1 || { cat "$root/dpkg.log"; exit 1; }
  [ -e /etc/quil/quil.conf ] || { echo "removal took the conffile"; dpkg --purge quil; exit 1; }
  [ ! -e /usr/bin/quil ] || { echo "removal left /usr/bin/quil"; dpkg --purge quil; exit 1; }
  dpkg --purge quil >>"$root/dpkg.log" 2>&1 || { cat "$root/dpkg.log"; exit 1; }
  [ ! -e /etc/quil/quil.conf ] || { echo "purge left /etc/quil/quil.conf"; exit 1; }
fi
echo "package ok: $deb"
