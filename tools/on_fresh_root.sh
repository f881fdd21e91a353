#!/usr/bin/env bash
# Runs a command as a new machine would: in a fresh Debian root (debootstrap
# minbase, of this machine's release: no compiler, no CMake, no Python), on
# a clean clone of this checkout's HEAD at /root/musters, as root with an
# empty environment and no terminal:
#   tools/on_fresh_root.sh 'COMMAND'
# The root is made from the mirror this machine's apt uses and removed
# afterwards. Needs root and debootstrap (the release group of
# tools/packages.list).
set -euo pipefail
[ $# -eq 1 ] || { sed -n '2,9p' "$0"; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "on_fresh_root: run as root"; exit 2; }
cd "$(dirname "$0")/.."
command -v debootstrap > /dev/null || { echo "on_fresh_root: debootstrap not found (Debian: debootstrap)"; exit 1; }
# shellcheck source=/dev/null
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
# The first address of this machine's own sources that is not the security
# archive's.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2> /dev/null | grep -v security | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2> /dev/null)
[ -n "$mirror" ] || { echo "on_fresh_root: no apt mirror configured on this machine"; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/fresh-root.XXXXXX")
cleanup() {
  for mount in dev/pts dev proc; do umount -l "$root/$mount" 2> /dev/null || true; done
  rm -rf --one-file-system "$root" "$root.log"
}
trap cleanup EXIT
start=$(date +%s)
debootstrap --variant=minbase "$release" "$root" "$mirror" > "$root.log" 2>&1 ||
  { tail -20 "$root.log"; echo "on_fresh_root: debootstrap of $release from $mirror failed"; exit 1; }
echo "on_fresh_root: a $release root from $mirror in $(( $(date +%s) - start )) s"
chmod 755 "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
git clone -q . "$root/root/musters"
start=$(date +%s)
status=0
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c "cd /root/musters && $1" < /dev/null || status=$?
echo "on_fresh_root: exit status $status after $(( $(date +%s) - start )) s"
exit $status
