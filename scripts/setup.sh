#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and fxhost need, when missing;
# with --windows-tests also what builds the Windows plugin (MinGW-w64) and runs
# it under Wine (Wine, and an X server with GLX for its OpenGL) and what makes
# and checks the release archives (zip, unzip; pandoc makes the guide's page);
# with --fuzz clang and libFuzzer; with --browser Chromium and Selenium for the
# tests of fxhost serve's page and of the guide's page;
# with --node Node.js and npm, which install and run the independent runtime
# the person network is held against (the test fixture fetches it from npm);
# with --gl-tools apitrace, which records a frame capture for its test.
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3
  libglew-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri   # GL loader, headless EGL, llvmpipe
  libgtest-dev                                                    # tests
  libcli11-dev libstb-dev nlohmann-json3-dev                      # fxhost: arguments, image files, presets
  libcpp-httplib-dev                                              # fxhost serve: HTTP
  ffmpeg                                                          # fxhost: video in and out
)
for option in "$@"; do
  case "$option" in
    --windows-tests) packages+=(wine wine64 xvfb xauth zip unzip g++-mingw-w64-x86-64-posix pandoc) ;;
    --fuzz) packages+=(clang libclang-rt-dev) ;;  # libFuzzer and the sanitizers
    --browser) packages+=(chromium chromium-driver python3-selenium) ;;  # fxhost serve's page in a browser
    --gl-tools) packages+=(apitrace) ;;  # frame captures
    --node)  # Node.js (a packaged one may bring npm along; else Debian's npm)
      packages+=(nodejs)
      command -v npm > /dev/null || packages+=(npm) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then run_as_root=(sudo); fi
"${run_as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
