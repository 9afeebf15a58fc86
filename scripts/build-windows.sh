#!/usr/bin/env bash
# Cross-builds the Windows plugin (bloomvale.dll, the pass-through plugin,
# fxhost.exe and the host tests host_tests.exe) into build-windows/bin with
# MinGW-w64. bloomvale.dll comes out as it ships: stripped, its debug
# information in bloomvale.dll.debug beside it. It installs what it needs: the
# posix-thread MinGW compiler, the header-only stb, CLI11 and nlohmann-json, GoogleTest's
# sources, and GLEW's source from Debian's glew source package (a deb-src
# entry is added for the download and removed).
set -euo pipefail
cd "$(dirname "$0")/.."

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then run_as_root=(sudo); fi

packages=(g++-mingw-w64-x86-64-posix libstb-dev libcli11-dev nlohmann-json3-dev libgtest-dev cmake)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${run_as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Debian archive this machine installs from (deb822 or one-line sources),
# for the deb-src entry.
debian_archive() {
  local uri
  uri=$( (grep -h -E '^URIs: .*debian/?$' /etc/apt/sources.list.d/*.sources 2> /dev/null || true) |
    awk '{print $2}' | head -n1)
  if [ -z "$uri" ]; then
    uri=$( (grep -h -E '^deb (\[[^]]*\] )?[^ ]*debian/? ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
      2> /dev/null || true) | sed -E 's/^deb (\[[^]]*\] )?//' | awk '{print $1}' | head -n1)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

# GLEW's sources, and cpp-httplib's (Debian's package holds only its
# declarations, the implementation being a Linux library; upstream's header
# holds both), from Debian's source packages.
glew_dir=build-windows/glew-2.2.0
httplib_dir=build-windows/cpp-httplib
if [ ! -f "$glew_dir/src/glew.c" ] || [ ! -f "$httplib_dir/httplib.h" ]; then
  mkdir -p build-windows/glew-download build-windows/httplib-download
  list=/etc/apt/sources.list.d/bloomvale-glew-source.sources
  uri=$(debian_archive)
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  trap '"${run_as_root[@]}" rm -f "$list"' EXIT
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$codename" | "${run_as_root[@]}" tee "$list" > /dev/null
  # List-Cleanup=0: the update with this one entry leaves the machine's other package lists alone.
  "${run_as_root[@]}" apt-get update -qq -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0
  (cd build-windows/glew-download && apt-get source --download-only -qq glew)
  (cd build-windows/httplib-download && apt-get source --download-only -qq cpp-httplib)
  "${run_as_root[@]}" rm -f "$list"
  trap - EXIT
  "${run_as_root[@]}" apt-get update -qq
  tar -xf build-windows/glew-download/glew_*.orig.tar.* -C build-windows
  test -f "$glew_dir/src/glew.c"
  mkdir -p "$httplib_dir"
  tar -xf build-windows/httplib-download/cpp-httplib_*.orig.tar.* -C "$httplib_dir" --strip-components=1 \
    --wildcards '*/httplib.h' '*/LICENSE'
  test -f "$httplib_dir/httplib.h"
fi

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOOMVALE_WERROR=ON -DBLOOMVALE_TESTS=OFF -DBLOOMVALE_TOOLS=ON \
  -DGLEW_SOURCE_DIR="$PWD/$glew_dir" -DHTTPLIB_HEADER_DIR="$PWD/$httplib_dir"
cmake --build build-windows -j "$(nproc)" --target bloomvale passthrough fxhost host_tests platform_tests
