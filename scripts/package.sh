#!/usr/bin/env bash
# Writes the release into dist/:
#   ZelBloomvale-<version>-windows-x64.zip     folder ZelBloomvale-<version>/ with
#                                              bloomvale.dll, UserGuide.html (the guide
#                                              as one page, pictures inside),
#                                              UserGuide.md with its pictures in guide/,
#                                              CHANGELOG.md, LICENSE,
#                                              THIRD_PARTY_NOTICES.txt, SHA256SUMS
#   ZelBloomvale-<version>-linux-x86_64.tar.gz the same with libbloomvale.so
#   ZelBloomvale-<version>-windows-x64-debug/bloomvale.dll.debug
#   ZelBloomvale-<version>-linux-x86_64-debug/libbloomvale.so.debug
#   SHA256SUMS                                 of the two archives
# The debug files stay beside the archives, for reading crash addresses: each
# shipped binary names its file in a .gnu_debuglink section.
#
# It brings the two builds up to date first (build-windows/ by
# scripts/build-windows.sh, build/ as scripts/build.sh configures it; only
# the plugin target), so after scripts/test.sh's builds nothing is rebuilt.
# The DLL is shipped exactly as built, already stripped by its build (the
# bytes the Wine tests run); the Linux plugin is stripped here, into the
# archive. Both versions and names come from the builds' BloomvaleVersion.h,
# made from CMakeLists.txt's project() version.
#
# BLOOMVALE_WINDOWS_BUILD and BLOOMVALE_LINUX_BUILD name other build folders.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

windows_build=${BLOOMVALE_WINDOWS_BUILD:-build-windows}
linux_build=${BLOOMVALE_LINUX_BUILD:-build}

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

# The user guide is written by hand; without it there is no release.
guide=docs/user-guide.md
[ -f "$guide" ] ||
  fail "$guide does not exist: the archives ship it as UserGuide.md. Write the guide, then package again."
ls docs/guide/*.png > /dev/null 2>&1 || fail "docs/guide/ holds none of the guide's pictures (scripts/guide-pictures.sh makes them)"
for file in LICENSE THIRD_PARTY_NOTICES.txt CHANGELOG.md; do
  [ -f "$file" ] || fail "$file is missing at the repository root"
done
for tool in zip tar gzip sha256sum objcopy strip cmake x86_64-w64-mingw32-objdump pandoc; do
  command -v "$tool" > /dev/null ||
    fail "$tool is not installed (bash scripts/setup.sh --windows-tests installs what packaging needs)"
done

# The builds.
if [ -f "$windows_build/CMakeCache.txt" ]; then
  cmake --build "$windows_build" -j "$(nproc)" --target bloomvale
else
  [ "$windows_build" = build-windows ] || fail "$windows_build is not configured"
  bash scripts/build-windows.sh
fi
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOOMVALE_WERROR=ON
fi
cmake --build "$linux_build" -j "$(nproc)" --target bloomvale

# The version and the product's name, from the configured builds.
define() { sed -n "s/^#define $2 \"\(.*\)\"\$/\1/p" "$1/generated/BloomvaleVersion.h"; }
version=$(define "$windows_build" BLOOMVALE_VERSION)
product=$(define "$windows_build" BLOOMVALE_PRODUCT_NAME)
[ -n "$version" ] && [ -n "$product" ] || fail "no version in $windows_build/generated/BloomvaleVersion.h"
[ "$(define "$linux_build" BLOOMVALE_VERSION)" = "$version" ] ||
  fail "$linux_build was configured for version $(define "$linux_build" BLOOMVALE_VERSION), $windows_build for $version"
name="${product// /}-$version"  # ZelBloomvale-1.1.0

dll="$windows_build/bin/bloomvale.dll"
so="$linux_build/bin/libbloomvale.so"
[ -f "$dll" ] && [ -f "$dll.debug" ] || fail "$dll or its $dll.debug is missing"
[ -f "$so" ] || fail "$so is missing"
dll_sections=$(x86_64-w64-mingw32-objdump -h "$dll")
if grep -q ' \.debug_' <<< "$dll_sections"; then
  fail "$dll still carries debug sections (its build splits them off after linking)"
fi

# Archive entries get the time of the last commit, so the same sources give
# the same archives.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2> /dev/null || date +%s)}

rm -rf dist
mkdir -p dist/"$name"-windows-x64-debug dist/"$name"-linux-x86_64-debug
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The guide as one page, the same in both archives.
bash scripts/guide-page.sh "$stage/UserGuide.html"

# Lays out $stage/<platform>/$name/ with the plugin (already in place) and the
# documents, and its SHA256SUMS.
stage_documents() {
  local folder=$1 plugin=$2
  cp "$guide" "$folder/UserGuide.md"
  cp "$stage/UserGuide.html" "$folder/UserGuide.html"
  # The guide's pictures, where its links point (guide/…png).
  mkdir -p "$folder/guide"
  cp docs/guide/*.png "$folder/guide/"
  cp CHANGELOG.md LICENSE THIRD_PARTY_NOTICES.txt "$folder/"
  chmod 0644 "$folder/UserGuide.html" "$folder/UserGuide.md" "$folder/CHANGELOG.md" "$folder/LICENSE" \
    "$folder/THIRD_PARTY_NOTICES.txt" "$folder"/guide/*.png
  chmod 0755 "$folder/$plugin" "$folder/guide"
  (cd "$folder" && sha256sum "$plugin" CHANGELOG.md LICENSE THIRD_PARTY_NOTICES.txt UserGuide.html UserGuide.md \
    guide/*.png > SHA256SUMS)
  chmod 0644 "$folder/SHA256SUMS"
  touch -d "@$epoch" "$folder" "$folder"/* "$folder"/guide/*
}

# Windows: the DLL as built and tested.
windows="$stage/windows/$name"
mkdir -p "$windows"
cp "$dll" "$windows/bloomvale.dll"
cp "$dll.debug" dist/"$name"-windows-x64-debug/bloomvale.dll.debug
stage_documents "$windows" bloomvale.dll
(cd "$stage/windows" && zip -X -D -q "$root/dist/$name-windows-x64.zip" \
  "$name/bloomvale.dll" "$name/CHANGELOG.md" "$name/LICENSE" "$name/SHA256SUMS" "$name/THIRD_PARTY_NOTICES.txt" \
  "$name/UserGuide.html" "$name/UserGuide.md" \
  "$name"/guide/*.png)

# Linux: the debug information aside, the library stripped and linked to it.
linux="$stage/linux/$name"
linux_debug=dist/"$name"-linux-x86_64-debug/libbloomvale.so.debug
mkdir -p "$linux"
objcopy --only-keep-debug "$so" "$linux_debug"
strip --strip-debug --strip-unneeded -o "$linux/libbloomvale.so" "$so"
objcopy --add-gnu-debuglink="$linux_debug" "$linux/libbloomvale.so"
stage_documents "$linux" libbloomvale.so
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -C "$stage/linux" -cf - "$name" |
  gzip -n -9 > dist/"$name"-linux-x86_64.tar.gz

chmod 0644 dist/*/*.debug
(cd dist && sha256sum "$name"-windows-x64.zip "$name"-linux-x86_64.tar.gz > SHA256SUMS)

echo "Wrote dist/:"
(cd dist && ls -l "$name"-windows-x64.zip "$name"-linux-x86_64.tar.gz SHA256SUMS \
  "$name"-windows-x64-debug/bloomvale.dll.debug "$name"-linux-x86_64-debug/libbloomvale.so.debug)
