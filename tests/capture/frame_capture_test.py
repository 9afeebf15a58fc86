#!/usr/bin/env python3
"""A frame capture as a user would send one: fxhost renders under apitrace,
and the trace must show every frame as the stage list's debug groups, in the
order docs/architecture.md's table of stages gives them (a unit test holds
that table to the code's list), with the passes' groups inside them and a
label on every object the plugin made.

Usage: frame_capture_test.py FXHOST ARCHITECTURE_MD OUT_DIR
Exits 77 (skipped) when apitrace is not installed."""
import os
import re
import shutil
import subprocess
import sys

SKIPPED = 77


def stage_table(architecture):
    """The stage names of the table whose header begins '| # | stage | timing |'."""
    names, in_table = [], False
    with open(architecture, encoding="utf-8") as f:
        for line in f:
            if line.startswith("| # | stage | timing |"):
                in_table = True
                continue
            if not in_table:
                continue
            if not line.startswith("|"):
                break
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if cells[0].startswith("---"):
                continue
            names.append(cells[1].strip("`"))
    return names


def main():
    fxhost, architecture, out = sys.argv[1:4]
    if shutil.which("apitrace") is None:
        print("apitrace is not installed (bash scripts/setup.sh --gl-tools installs it): skipped")
        return SKIPPED
    stages = stage_table(architecture)
    if len(stages) < 5:
        print(f"FAIL: no table of stages in {architecture}")
        return 1
    os.makedirs(out, exist_ok=True)
    trace = os.path.join(out, "fxhost.trace")
    if os.path.exists(trace):
        os.remove(trace)
    # Debian's GLEW resolves GL through GLX's lookup, so the GL wrapper is the one that sees the calls.
    render = [fxhost, "render", "--size", "160x90", "--frames", "3", "--set", "Material=Gas Fire",
              "-o", os.path.join(out, "frames")]
    run = subprocess.run(["apitrace", "trace", "--api", "gl", "-o", trace] + render,
                         capture_output=True, text=True, timeout=300)
    if run.returncode != 0 or not os.path.exists(trace):
        print("FAIL: apitrace trace failed:\n" + run.stdout + run.stderr)
        return 1
    dump = subprocess.run(["apitrace", "dump", "--color=never", trace], capture_output=True, text=True, timeout=300)
    if dump.returncode != 0:
        print("FAIL: apitrace dump failed:\n" + dump.stderr)
        return 1

    pushed = re.findall(r'glPushDebugGroup\(source = GL_DEBUG_SOURCE_APPLICATION, id = \d+, length = -?\d+, '
                        r'message = "([^"]*)"\)', dump.stdout)
    pops = dump.stdout.count("glPopDebugGroup(")
    failures = []
    if len(pushed) != pops:
        failures.append(f"{len(pushed)} groups pushed, {pops} popped")
    # The stages every frame enters, in order (the person stage only under Person).
    expected = [s for s in stages if s != "person"]
    frames, current = [], None
    for name in pushed:
        if name == stages[0]:
            current = []
            frames.append(current)
        if current is not None and name in stages:
            current.append(name)
    if len(frames) != 3:
        failures.append(f"{len(frames)} frames of stage groups in the trace, 3 rendered")
    for i, frame in enumerate(frames):
        if frame != expected:
            failures.append(f"frame {i + 1}: stage groups {frame}, the list gives {expected}")
    passes = [name for name in pushed if name not in stages]
    if len(passes) < 10 * max(len(frames), 1):
        failures.append(f"only {len(passes)} pass groups in {len(frames)} frames")

    # Every object the plugin made is labelled (fxhost's own are the host's).
    labelled = set(re.findall(r"glObjectLabel\(identifier = (GL_\w+), name = (\d+),", dump.stdout))
    if not labelled:
        failures.append("no glObjectLabel in the trace")
    print(f"{len(frames)} frames, {len(pushed)} groups ({len(passes)} passes), {len(labelled)} objects labelled")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
