#!/usr/bin/env bash
# Checks what `cmake --workflow --preset package` made in build-release/:
# lists both packages, runs the musters of the unpacked .deb, of the unpacked
# .tar.gz and of `cmake --install` into a scratch prefix on the example
# roster, each of which must tell the project's version and write exactly
# what the build's own musters writes, renders the installed manual page with man, and runs lintian on
# the .deb where it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-release
version=$(sed -n 's/^project(musters VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$build/musters_${version}_$(dpkg --print-architecture).deb
tgz=$build/musters-${version}-Linux.tar.gz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# man drops root's privileges to read a page: every user must reach it.
chmod 755 "$work"

# Runs musters $1 on a copy of the example in the new directory $2, after
# checking the version it tells.
run_example() {
  local told
  told=$("$1" --version) || { echo "check_packages: $1 --version failed"; return 1; }
  [ "$told" = "musters $version" ] || { echo "check_packages: $1 says '$told', not 'musters $version'"; return 1; }
  mkdir -p "$2"
  cp examples/soldier.dat "$2/"
  (cd "$2" && "$1" > listing) || { echo "check_packages: $1 failed with status $?"; return 1; }
}
same_outputs() {
  for f in soldier.dat soldier.txt soldier.cdf listing; do
    cmp "$work/reference/$f" "$1/$f" || { echo "check_packages: $1/$f differs from the build's"; return 1; }
  done
  echo "$1: the same outputs as the build's musters"
}
installed_files() {
  for f in bin/musters share/man/man1/musters.1 share/doc/musters/README.md share/doc/musters/LICENSE \
      share/doc/musters/CHANGELOG.md share/doc/musters/examples/soldier.dat; do
    [ -f "$1/$f" ] || { echo "check_packages: $1/$f is missing"; return 1; }
  done
}

run_example "$PWD/$build/musters" "$work/reference"

echo "-- $tgz ($(stat -c %s "$tgz") bytes)"
tar -tzvf "$tgz"
tar -xzf "$tgz" -C "$work"
installed_files "$work/musters-$version-Linux"
run_example "$work/musters-$version-Linux/bin/musters" "$work/from-tgz"
same_outputs "$work/from-tgz"

echo "-- $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
dpkg-deb -x "$deb" "$work/deb-root"
run_example "$work/deb-root/usr/bin/musters" "$work/from-deb"
same_outputs "$work/from-deb"
[ -f "$work/deb-root/usr/share/doc/musters/copyright" ] || { echo "check_packages: the .deb has no copyright file"; exit 1; }

echo "-- cmake --install into a scratch prefix"
cmake --install "$build" --prefix "$work/prefix"
installed_files "$work/prefix"
run_example "$work/prefix/bin/musters" "$work/installed"
same_outputs "$work/installed"

for page in "$work/prefix/share/man/man1/musters.1" "$work/deb-root/usr/share/man/man1/musters.1.gz"; do
  warnings=$(MANWIDTH=80 man -l "$page" 2>&1 > "$work/page.txt") || { echo "check_packages: man -l $page failed"; exit 1; }
  [ -z "$warnings" ] || { echo "check_packages: man -l $page: $warnings"; exit 1; }
  grep -q "musters $version" "$work/page.txt" || { echo "check_packages: $page does not show version $version"; exit 1; }
done
echo "man -l renders both installed pages without a warning"

if command -v lintian > /dev/null; then
  lintian --fail-on error,warning "$deb"
  echo "lintian: no error or warning on $deb"
else
  echo "lintian not found: the .deb was not linted"
fi
