#!/usr/bin/env python3
"""Checks the include graph of the plugin (src/) and of fxhost (tools/fxhost/):
every project include points to the same folder or to a lower layer, and no
header includes itself through others; the person network's model and plan
and the tracker reach no GL header, not even through the headers they include. Prints each
offending include; exits 1 when there is one.
Usage: python3 scripts/check-layers.py [ROOT]"""
import os
import re
import sys

# Lower layers first. A folder may include its own files and any folder of a
# lower layer; folders on one layer do not include each other.
PLUGIN_LAYERS = [
    ["shaders", "platform"],     # embedded GLSL text; what differs by OS
    ["kit"],                     # the FFGL kit: protocol, instances, parameters, GL wrappers
    ["gpu", "diagnostics"],      # the GL toolbox under every stage; pass timing and the log
    ["person/model"],            # the person network's model file and its layer list (no GL)
    ["person/plan", "person/track"],  # the network's layouts, passes and draws; where it looks (no GL)
    ["person/gpu", "person/refine"],  # the network's GL executor; its input and the mask's refinement
    ["fields", "debris", "person"],  # the analysis stages; the debris stage; the person stage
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
GL_INCLUDE = re.compile(r'^\s*#\s*include\s+<(GL/[^>]+|EGL/[^>]+|OpenGL/[^>]+)>', re.M)
# Folders whose files reach no GL header, directly or through project headers.
GL_FREE = ["person/model", "person/plan", "person/track"]
# Folders whose sub-folders are layers of their own.
SPLIT_FOLDERS = {"person"}


def rank_table(layers):
    return {folder: rank for rank, folders in enumerate(layers) for folder in folders}


def folder_of(relative):
    parts = relative.split("/")
    if len(parts) > 2 and parts[0] in SPLIT_FOLDERS:
        return parts[0] + "/" + parts[1]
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
    gl_direct = set()
    for relative, path in sources(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        includes = INCLUDE.findall(text)
        if GL_INCLUDE.search(text):
            gl_direct.add(relative)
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
    problems += gl_reached(graph, gl_direct)
    return problems


def gl_reached(graph, gl_direct):
    """Files of the GL-free folders that include a GL header or a project
    header that reaches one."""
    reaches = {}

    def visit(node, seen):
        if node in reaches:
            return reaches[node]
        if node in seen:
            return None
        seen.add(node)
        found = node if node in gl_direct else None
        for nxt in graph.get(node, []):
            if found:
                break
            if visit(nxt, seen):
                found = nxt
        reaches[node] = found
        return found

    found = []
    for node in sorted(graph):
        if folder_of(node) not in GL_FREE:
            continue
        if node in gl_direct:
            found.append(f"{node}: includes a GL header ({folder_of(node)} is GL-free)")
            continue
        for included in graph[node]:
            if visit(included, set()):
                found.append(f"{node}: includes {included}, which reaches a GL header "
                             f"({folder_of(node)} is GL-free)")
    return found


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
