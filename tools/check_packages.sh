#!/usr/bin/env bash
# Checks the packages that tools/build_release.sh made (the x86-64 ones in
# build-release/, the arm64 ones in build-arm64-release/, the .zip in
# build-windows-release/, all with their SHA256SUMS in build-dist/): lists
# them, runs the musters of the unpacked .deb, of the unpacked .tar.gz and of
# `cmake --install` into a scratch prefix on the example roster, each of
# which must tell the project's version and write exactly what the build's
# own musters writes, runs the arm64 ones under qemu-aarch64 likewise, checks
# what the .zip holds (its text files with CR LF, the manual as HTML) and
# runs its musters.exe under wine likewise, checks that each .deb names its
# dependencies and names no placeholder homepage, that each package carries
# the built web page unchanged and that every link of its papers leads to a
# file it holds (tools/check_papers.py; the .zip's speak of Windows only),
# that the changelogs begin with this version, renders the installed manual
# page with man, and runs lintian on the .debs where it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-release
version=$(sed -n 's/^project(musters VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$build/musters_${version}_$(dpkg --print-architecture).deb
tgz=$build/musters-${version}-Linux-$(uname -m).tar.gz
arm64_deb=build-arm64-release/musters_${version}_arm64.deb
arm64_tgz=build-arm64-release/musters-${version}-Linux-aarch64.tar.gz
zip=build-windows-release/musters-${version}-win64.zip
page=build-web/musters.html
[ -f "$page" ] || { echo "check_packages: $page is not built (cmake --preset web && cmake --build --preset web)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# man drops root's privileges to read a page: every user must reach it.
chmod 755 "$work"

# Runs musters $1 (behind the emulator in $run_with, if any) on a copy of the
# example in the new directory $2, after checking the version it tells.
run_with=()
run_example() {
  local told
  told=$("${run_with[@]}" "$1" --version) || { echo "check_packages: $1 --version failed"; return 1; }
  [ "$told" = "musters $version" ] || { echo "check_packages: $1 says '$told', not 'musters $version'"; return 1; }
  mkdir -p "$2"
  cp examples/soldier.dat "$2/"
  (cd "$2" && "${run_with[@]}" "$1" > listing) || { echo "check_packages: $1 failed with status $?"; return 1; }
}
same_outputs() {
  for f in soldier.dat soldier.txt soldier.cdf listing; do
    cmp "$work/reference/$f" "$1/$f" || { echo "check_packages: $1/$f differs from the build's"; return 1; }
  done
  echo "$1: the same outputs as the build's musters"
}
installed_files() {
  for f in bin/musters share/man/man1/musters.1 share/doc/musters/README.md share/doc/musters/LICENSE \
      share/doc/musters/CHANGELOG.md share/doc/musters/doc/files.md share/doc/musters/doc/running.md \
      share/doc/musters/examples/soldier.dat; do
    [ -f "$1/$f" ] || { echo "check_packages: $1/$f is missing"; return 1; }
  done
  same_page "$1/share/doc/musters/musters.html"
  newest_first "$1/share/doc/musters/CHANGELOG.md"
  python3 tools/check_papers.py "$1"
}
# The changelog's first entry is this version's.
newest_first() {
  local first
  first=$(grep -m1 '^## ' "$1" || true)
  case "$first" in
    "## $version"|"## $version "*) ;;
    *) echo "check_packages: $1 begins with '$first', not with version $version"; return 1 ;;
  esac
}
same_page() {
  [ -f "$1" ] || { echo "check_packages: $1 is missing"; return 1; }
  cmp "$page" "$1" || { echo "check_packages: $1 is not the built $page"; return 1; }
}

# The .tar.gz ($1) and the .deb ($2) of one processor, unpacked under $3.
check_linux_packages() {
  local tgz=$1 deb=$2 under=$3 top
  top=$(basename "$tgz" .tar.gz)
  echo "-- $tgz ($(stat -c %s "$tgz") bytes)"
  tar -tzvf "$tgz"
  mkdir -p "$under"
  tar -xzf "$tgz" -C "$under"
  installed_files "$under/$top"
  run_example "$under/$top/bin/musters" "$under/from-tgz"
  same_outputs "$under/from-tgz"

  echo "-- $deb ($(stat -c %s "$deb") bytes)"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
  dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= [0-9.]*)' ||
    { echo "check_packages: $deb does not depend on the C library: '$(dpkg-deb -f "$deb" Depends)'"; return 1; }
  dpkg-deb -x "$deb" "$under/deb-root"
  run_example "$under/deb-root/usr/bin/musters" "$under/from-deb"
  same_outputs "$under/from-deb"
  [ -f "$under/deb-root/usr/share/doc/musters/copyright" ] || { echo "check_packages: $deb has no copyright file"; return 1; }
  same_page "$under/deb-root/usr/share/doc/musters/musters.html"
  if dpkg-deb -f "$deb" Homepage | grep -q 'example\.org'; then
    echo "check_packages: $deb names a placeholder homepage"; return 1
  fi
  python3 tools/check_papers.py "$under/deb-root"
}

run_example "$PWD/$build/musters" "$work/reference"
check_linux_packages "$tgz" "$deb" "$work"

command -v qemu-aarch64 > /dev/null || { echo "check_packages: qemu-aarch64 not found (Debian: qemu-user): cannot run the arm64 packages"; exit 1; }
[ "$(dpkg-deb -f "$arm64_deb" Architecture)" = arm64 ] || { echo "check_packages: $arm64_deb is not for arm64"; exit 1; }
run_with=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
check_linux_packages "$arm64_tgz" "$arm64_deb" "$work/arm64"
run_with=()

if [ -f build-dist/SHA256SUMS ]; then
  echo "-- build-dist/SHA256SUMS"
  (cd build-dist && sha256sum -c SHA256SUMS)
fi

echo "-- $zip ($(stat -c %s "$zip") bytes)"
unzip -l "$zip"
unzip -q "$zip" -d "$work/zip"
unpacked=$work/zip/musters-$version-win64
# What a Windows user finds in the folder, and nothing else.
expected="CHANGELOG.txt LICENSE.txt README.txt examples/roster.json examples/soldier.dat manual.html musters.exe musters.html"
found=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[ "$found" = "$expected" ] || { echo "check_packages: $zip holds '$found', not '$expected'"; exit 1; }
same_page "$unpacked/musters.html"
# One musters.exe in a release: the one beside the .zip is the one inside,
# stripped of the toolchain's debug sections.
if [ -f build-dist/SHA256SUMS ]; then
  cmp build-dist/musters.exe "$unpacked/musters.exe" ||
    { echo "check_packages: build-dist/musters.exe is not the .zip's musters.exe"; exit 1; }
  echo "build-dist/musters.exe: the .zip's own"
fi
if x86_64-w64-mingw32-objdump -h "$unpacked/musters.exe" | grep -q '\.debug'; then
  echo "check_packages: the .zip's musters.exe is not stripped"; exit 1
fi
# Text files as Notepad reads them: every line ends with CR LF.
for f in README.txt LICENSE.txt CHANGELOG.txt; do
  [ -s "$unpacked/$f" ] || { echo "check_packages: the .zip's $f is empty"; exit 1; }
  if LC_ALL=C grep -q $'[^\r]$' "$unpacked/$f" || LC_ALL=C grep -q '^$' "$unpacked/$f" ||
      [ "$(tail -c 2 "$unpacked/$f" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    echo "check_packages: the .zip's $f has a line that does not end with CR LF"; exit 1
  fi
done
# The Windows user's part of the README: cmd, PowerShell, SmartScreen, not the build.
grep -q PowerShell "$unpacked/README.txt" && grep -q SmartScreen "$unpacked/README.txt" &&
  ! grep -q cmake "$unpacked/README.txt" ||
  { echo "check_packages: the .zip's README.txt is not the Windows user's part of the README"; exit 1; }
# The manual as a page: the version, Windows' help switch and its pointers, no man.
manual=$unpacked/manual.html
grep -q '<html' "$manual" && grep -q "musters $version" "$manual" && grep -q '/?' "$manual" &&
  grep -q 'README.txt' "$manual" ||
  { echo "check_packages: the .zip's manual.html is not the Windows manual page of $version"; exit 1; }
if grep -q -e 'man musters' -e '/usr/share' "$manual"; then
  echo "check_packages: the .zip's manual.html points to man or /usr/share"; exit 1
fi
# The changes as plain text, the newest version's first.
first_heading=$(tr -d '\r' < "$unpacked/CHANGELOG.txt" | sed 's/^\xef\xbb\xbf//' | awk 'NF { print; exit }')
case "$first_heading" in
  "$version"|"$version "*) ;;
  *) echo "check_packages: the .zip's CHANGELOG.txt begins with '$first_heading', not with version $version"; exit 1 ;;
esac
if grep -q '`' "$unpacked/CHANGELOG.txt"; then
  echo "check_packages: the .zip's CHANGELOG.txt holds Markdown's marks"; exit 1
fi
python3 tools/check_papers.py "$unpacked" --windows
echo "$zip: the files a Windows user needs, text with CR LF, the manual as HTML, links inside the .zip"
command -v wine > /dev/null || { echo "check_packages: wine not found: cannot run the .zip's musters.exe"; exit 1; }
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
told=$(wine "$unpacked/musters.exe" --version | tr -d '\r')
[ "$told" = "musters $version" ] || { echo "check_packages: the .zip's musters.exe says '$told', not 'musters $version'"; exit 1; }
mkdir "$work/from-zip"
cp examples/soldier.dat "$work/from-zip/"
(cd "$work/from-zip" && wine "$unpacked/musters.exe" > listing) || { echo "check_packages: the .zip's musters.exe failed"; exit 1; }
for f in soldier.dat soldier.txt soldier.cdf; do
  cmp "$work/reference/$f" "$work/from-zip/$f" || { echo "check_packages: the .zip's musters.exe wrote another $f"; exit 1; }
done
echo "$zip: musters.exe under wine writes the same files as the build's musters"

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
  lintian --fail-on error,warning "$deb" "$arm64_deb"
  echo "lintian: no error or warning on $deb and $arm64_deb"
else
  echo "lintian not found: the .deb was not linted"
fi
