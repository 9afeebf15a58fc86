#!/usr/bin/env bash
# Renders the same looks through a given fxhost (and the plugin next to it)
# into OUTDIR/<look>/, so that two builds can be compared file by file. The
# looks at WxH (640x360 unless told) are followed by three at 1920x1080: the
# defaults, Gas Fire debris and the person mask.
#   bash scripts/look-frames.sh OLD/bin/fxhost /tmp/old
#   bash scripts/look-frames.sh build/bin/fxhost /tmp/new
#   diff -r /tmp/old /tmp/new && echo identical
# A restructuring or a speed change must leave every file byte-identical.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 FXHOST OUTDIR [FRAMES] [WxH]" >&2
  exit 2
fi
fxhost=$1
out=$2
frames=${3:-12}
size=${4:-640x360}

# name|size|--set NAME=VALUE ... ("" for the size: WxH)
looks=(
  "defaults||"
  "leaf-paper-debris||--set Material=Leaf Paper --set Debris=0.8"
  "half-scale-relief||--set Render_Scale=50% --set Volume_3D=1"
  "motion-reveal||--set Motion_Mode=Motion"
  "full-frame||--set Scope=Full Frame"
  "inertia-2-petals||--set Inertia=2 --set Petals=1 --set Petal_Speed=2"
  "hd-defaults|1920x1080|"
  "hd-gas-fire-debris|1920x1080|--set Material=Gas Fire --set Debris=0.8"
  "hd-person|1920x1080|--set Mask_Source=Person"
)
for look in "${looks[@]}"; do
  name=${look%%|*}
  rest=${look#*|}
  look_size=${rest%%|*}
  sets=${rest#*|}
  args=()
  # Split "--set NAME=VALUE WITH SPACES --set ..." on the --set markers.
  rest=$sets
  while [[ $rest == --set* ]]; do
    rest=${rest#--set }
    value=${rest%% --set *}
    args+=(--set "$value")
    if [[ $rest == *" --set "* ]]; then rest="--set ${rest#* --set }"; else rest=""; fi
  done
  mkdir -p "$out/$name"
  "$fxhost" render --frames "$frames" --size "${look_size:-$size}" -o "$out/$name" "${args[@]}" >/dev/null
done
echo "rendered ${#looks[@]} looks x $frames frames into $out"
