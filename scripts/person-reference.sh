#!/usr/bin/env bash
# Installs the reference runtime the person-segmentation tests compare the
# plugin against (tests/person/reference: LiteRT.js on the CPU, from the npm
# registry, exactly as package-lock.json pins it) into a folder of the build
# tree, and prints the path of its runner, run_tflite.mjs.
#
#   bash scripts/person-reference.sh DIR        e.g. build/person-reference
#   node "$(bash scripts/person-reference.sh build/person-reference)" MODEL IN.f32 OUT.f32
#
# The package files are copied into DIR and installed there with npm ci, so the
# source tree stays clean. An install whose package-lock.json is the same as
# the source's is kept; a changed lock installs afresh. Everything but the
# runner's path goes to stderr.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: bash scripts/person-reference.sh DIR   (e.g. build/person-reference)" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "$0")/../tests/person/reference" && pwd)"

for tool in node npm; do
  if ! command -v "$tool" > /dev/null; then
    echo "person-reference: '$tool' not found; the reference runtime needs Node.js 20 or later and npm" >&2
    exit 1
  fi
done
node_major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$node_major" -lt 20 ]; then
  echo "person-reference: Node.js $(node --version) is too old; the reference runtime needs 20 or later" >&2
  exit 1
fi

dir="$(realpath -m "$1")"
case "$dir/" in
  "$source_dir"/*)
    echo "person-reference: DIR must be outside the source folder $source_dir" >&2
    exit 2 ;;
esac
mkdir -p "$dir"

# Two calls at once (tests run side by side) install one after the other.
exec 9> "$dir/.install-lock"
flock 9

# The runner and package.json are copied every time (when they changed), so an
# edit to the runner reaches the install without reinstalling the packages.
for f in package.json package-lock.json run_tflite.mjs; do
  cmp -s "$source_dir/$f" "$dir/$f" || cp "$source_dir/$f" "$dir/$f"
done

# The lock that the present node_modules was installed from; written only after
# npm ci succeeded, so a broken install is redone on the next call.
stamp="$dir/node_modules/.installed-package-lock.json"
if ! cmp -s "$source_dir/package-lock.json" "$stamp" 2> /dev/null; then
  echo "person-reference: npm ci in $dir" >&2
  rm -f "$stamp"
  # The packages have no install scripts of their own; none are run.
  npm ci --prefix "$dir" --ignore-scripts --no-audit --no-fund >&2
  cp "$source_dir/package-lock.json" "$stamp"
fi

echo "$dir/run_tflite.mjs"
