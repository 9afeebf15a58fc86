#!/usr/bin/env python3
"""Checks the include graph of the plugin (src/) and of fxhost (tools/fxhost/):
every project include points to the same folder or to a lower layer, and no
header includes itself through others. Prints each offending include; exits 1
when there is one. Usage: python3 scripts/check-layers.py [ROOT]"""
import os
import re
import sys

# Lower layers first. A folder may include its own files and any folder of a
# lower layer; folders on one layer do not include each other.
PLUGIN_LAYERS = [
    ["shaders", "platform"],     # embedded GLSL text; what differs by OS
    ["kit"],                     # the FFGL kit: protocol, instances, parameters, GL wrappers
    ["gpu", "diagnostics"],      # the GL toolbox under every stage; pass timing and the log
    ["fields", "debris", "person"],  # the analysis stages; the debris stage; the person network
    ["framework"],               # FXBase: the plan, the services, the main pass, the list of stages
    ["effects"],                 # the effects
    ["plugin"],                  # the exports and identity records
]
FXHOST_LAYERS = [
    ["common"],                  # text, JSON and progress helpers
    ["host", "media"],           # the host side; pictures, video, subprocesses
    ["commands"],                # info, render, sheet, bench, serve
    ["."],                       # main.cpp
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank_table(layers):
    return {folder: rank for rank, folders in enumerate(layers) for folder in folders}


def folder_of(relative):
    parts = relative.split("/")
    return parts[0] if len(parts) > 1 else "."


def sources(root):
    for directory, _, files in os.walk(root):
        for name in files:
            if name.endswith((".h", ".cpp", ".in")):
                path = os.path.join(directory, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def check(root, layers, outside_ok):
    ranks = rank_table(layers)
    problems = []
    graph = {}
    for relative, path in sources(root):
        with open(path, encoding="utf-8") as f:
            includes = INCLUDE.findall(f.read())
        source_folder = folder_of(relative)
        graph[relative] = []
        for included in includes:
            if not os.path.exists(os.path.join(root, included)):
                if not outside_ok(included):
                    problems.append(f"{relative}: includes {included}, which is not in {root}")
                continue
            graph[relative].append(included)
            target_folder = folder_of(included)
            if target_folder == source_folder:
                continue
            if source_folder not in ranks or target_folder not in ranks:
                problems.append(f"{relative}: {source_folder} or {target_folder} has no layer")
            elif ranks[target_folder] >= ranks[source_folder]:
                problems.append(f"{relative}: includes {included} ({target_folder} is not below {source_folder})")
    problems += cycles(graph)
    return problems


def cycles(graph):
    found, state = [], {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                found.append("include cycle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    generated = {"BloomvaleVersion.h"}
    problems = check(os.path.join(root, "src"), PLUGIN_LAYERS, lambda inc: inc in generated)
    # fxhost reaches the plugin's code only for the wire protocol's records.
    problems += check(os.path.join(root, "tools", "fxhost"), FXHOST_LAYERS,
                      lambda inc: inc in generated or inc == "kit/FFGLTypes.h")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layers")
        return 1
    print("include layers: every include points down, no cycles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
