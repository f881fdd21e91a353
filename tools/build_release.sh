#!/usr/bin/env bash
# Builds every artifact of a release from this checkout and puts them, with
# a SHA256SUMS file, in one folder:
#   tools/build_release.sh [FOLDER]        (default build-dist)
# The web page musters.html first, then the packages of x86-64 and arm64
# Linux (.deb and .tar.gz) and of Windows (.zip), each carrying the page,
# and beside them musters.exe (the one in the .zip, stripped as CPack
# strips it: one program under that name in a release) and the manual page
# musters.1. Two runs on the
# same commit give the same bytes wherever, whenever and by whom they run:
# every packaged file has the commit's time and a fixed owner, mode and
# place (cmake/cpack_project_config.cmake, cmake/fixed_archives.cmake), and
# no binary holds the path or the time of its build.
# Needs the build, package, web, windows and arm64 groups of
# tools/packages.list.
set -euo pipefail
cd "$(dirname "$0")/.."
dist=${1:-build-dist}
version=$(sed -n 's/^project(musters VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

cmake --preset web && cmake --build --preset web
page=$PWD/build-web/musters.html
for preset in release:release arm64-release:arm64 windows-release:windows; do
  cmake --preset "${preset%%:*}" -DMUSTERS_WEB_PAGE="$page"
  cmake --build --preset "${preset%%:*}"
  cpack --preset "${preset#*:}"
done

rm -rf "$dist"
mkdir -p "$dist"
cp build-release/musters_"${version}"_amd64.deb build-release/musters-"${version}"-Linux-x86_64.tar.gz \
  build-arm64-release/musters_"${version}"_arm64.deb build-arm64-release/musters-"${version}"-Linux-aarch64.tar.gz \
  build-windows-release/musters-"${version}"-win64.zip "$page" build-release/musters.1 "$dist/"
rm -rf build-windows-release/unpacked
mkdir build-windows-release/unpacked
(cd build-windows-release/unpacked && cmake -E tar xf ../musters-"${version}"-win64.zip)
cp build-windows-release/unpacked/musters-"${version}"-win64/musters.exe "$dist/"
(cd "$dist" && sha256sum -- * > SHA256SUMS)
echo "build_release: $dist"
cat "$dist/SHA256SUMS"
