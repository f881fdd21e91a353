#!/usr/bin/env bash
# Compares two folders of release artifacts made by tools/build_release.sh
# from the same commit in two build trees:
#   tools/compare_releases.sh FIRST_TREE SECOND_TREE
# Their build-dist/SHA256SUMS must be equal. For each artifact that differs
# it shows where: diffoscope's report where diffoscope is installed, else
# which members of the package differ, in their bytes or in their listing
# (owner, mode, time, order). And no artifact, nor any file in one, may hold
# the path of the tree it was built in. Ends with status 1 on any difference
# or path found.
set -uo pipefail
[ $# -eq 2 ] || { sed -n '2,11p' "$0"; exit 2; }
trees=("$(cd "$1" && pwd)" "$(cd "$2" && pwd)")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Unpacks artifact $1 into the new folder $2; other files are copied there.
unpack() {
  mkdir -p "$2"
  case "$1" in
    *.deb) dpkg-deb -R "$1" "$2/root" ;;
    *.tar.gz) tar -xzf "$1" -C "$2" ;;
    *.zip) unzip -q "$1" -d "$2" ;;
    *) cp "$1" "$2/" ;;
  esac
}
# The listing of artifact $1's members with their owners, modes and times.
listing() {
  case "$1" in
    *.deb) ar tv "$1" && dpkg-deb --contents "$1" ;;
    *.tar.gz) tar -tvzf "$1" ;;
    *.zip) unzip -Zl "$1" ;;
  esac
}

echo "-- SHA256SUMS of ${trees[0]} and ${trees[1]}"
if ! diff "${trees[0]}/build-dist/SHA256SUMS" "${trees[1]}/build-dist/SHA256SUMS"; then
  failed=1
  while read -r sum name; do
    grep -qx "$sum  $name" "${trees[1]}/build-dist/SHA256SUMS" && continue
    a=${trees[0]}/build-dist/$name
    b=${trees[1]}/build-dist/$name
    echo "-- $name differs"
    if command -v diffoscope > /dev/null; then
      diffoscope --no-progress --text - "$a" "$b" | head -200
    else
      diff <(listing "$a") <(listing "$b") | head -40
      unpack "$a" "$work/first/$name"
      unpack "$b" "$work/second/$name"
      diff -rq "$work/first/$name" "$work/second/$name" | head -40
    fi
  done < "${trees[0]}/build-dist/SHA256SUMS"
else
  echo "equal: $(wc -l < "${trees[0]}/build-dist/SHA256SUMS") artifacts"
fi

echo "-- paths of the build trees in the artifacts"
for tree in "${trees[@]}"; do
  for artifact in "$tree"/build-dist/*; do
    [ "$(basename "$artifact")" = SHA256SUMS ] && continue
    rm -rf "$work/look"
    unpack "$artifact" "$work/look"
    found=$(grep -rlF "$tree" "$work/look")
    if [ -n "$found" ]; then
      echo "$artifact holds the path $tree in: ${found//$work\/look\//}"
      failed=1
    fi
  done
done
[ $failed -eq 0 ] && echo "none"
exit $failed
