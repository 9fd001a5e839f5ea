#!/usr/bin/env python3
"""Folder-to-folder includes of the recorder's sources, and their cycles.

    layers.py [ROOT]            the table of folder includes, cycles and figures
    layers.py --check [ROOT]    exits 1 when a folder cycle exists or Core
                                includes another folder of the project

A folder is a top-level folder of the sources (Grafika/Models and
PrintArchive/Models count on their own: they are the widget-free halves);
the top-level files are the folder "top". An include names a file either from
the source root or from the including file's folder; generated ui_ headers and
system headers are not the project's folders.
"""

import os
import re
import sys

PRODUCT_FOLDERS = [
    "Core", "Drivers", "LookupTable", "Access", "Channels", "Settings",
    "Archive", "Usb", "Modules", "ExtModbus", "CommunicatePC",
    "Grafika/Models", "Grafika", "PrintArchive/Models", "PrintArchive", "GUI",
]
GROUND = "Core"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE = (".h", ".cpp", ".c")


def folder_of(rel):
    parts = rel.split("/")
    if len(parts) == 1:
        return "top"
    two = "/".join(parts[:2])
    if two in PRODUCT_FOLDERS:
        return two
    return parts[0] if parts[0] in PRODUCT_FOLDERS else None


def product_files(root):
    files = [f for f in os.listdir(root) if f.endswith(SOURCE)]
    for folder in PRODUCT_FOLDERS:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for name in os.listdir(base):
            if name.endswith(SOURCE):
                files.append(folder + "/" + name)
    return sorted(set(files))


def resolve(root, rel, name):
    for candidate in (name, os.path.normpath(os.path.join(os.path.dirname(rel), name))):
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def scan(root):
    """(edges, includes): edges[(a, b)] = [(file, included)], includes[file] = [included]."""
    edges = {}
    includes = {}
    for rel in product_files(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        mine = folder_of(rel)
        found = []
        for name in INCLUDE.findall(text):
            target = resolve(root, rel, name)
            if target is None:
                continue
            found.append(target)
            theirs = folder_of(target)
            if theirs is None or theirs == mine:
                continue
            edges.setdefault((mine, theirs), []).append((rel, target))
        includes[rel] = found
    return edges, includes


def strongly_connected(nodes, edges):
    """Tarjan's components of the folder graph, each sorted, largest first."""
    graph = {n: sorted({b for (a, b) in edges if a == n}) for n in nodes}
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            result.append(sorted(component))

    for n in sorted(nodes):
        if n not in index:
            visit(n)
    return sorted((c for c in result if len(c) > 1), key=lambda c: (-len(c), c))


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    edges, includes = scan(root)
    nodes = {a for (a, b) in edges} | {b for (a, b) in edges}
    cycles = strongly_connected(nodes, edges)
    pairs = sorted({tuple(sorted((a, b))) for (a, b) in edges if (b, a) in edges})
    ground = sorted((a, b) for (a, b) in edges if a == GROUND)
    registry = sum(1 for f, inc in includes.items() if "Core/registry.h" in inc)

    if not check:
        print("folder includes (from -> to: files)")
        for (a, b) in sorted(edges):
            print("  %s -> %s: %d" % (a, b, len(edges[(a, b)])))
            for rel, target in edges[(a, b)][:3]:
                print("      %s -> %s" % (rel, target))
        sizes = sorted(((sum(1 for _ in open(os.path.join(root, f), encoding="utf-8", errors="replace")), f)
                        for f in includes), reverse=True)
        print("largest files:", ", ".join("%s %d" % (f, n) for n, f in sizes[:5]))
        print("product files: %d, including Core/registry.h: %d" % (len(includes), registry))
    print("folder cycles: %d%s" % (len(cycles), "".join("\n  " + " ".join(c) for c in cycles)))
    print("two-folder cycles: %d%s" % (len(pairs), "".join("\n  %s <-> %s" % p for p in pairs)))
    if ground:
        print("%s includes: %s" % (GROUND, ", ".join("%s (%s)" % (b, edges[(a, b)][0][0]) for a, b in ground)))
    if check and (cycles or ground):
        for (a, b) in sorted(edges):
            if any(a in c and b in c for c in cycles) or a == GROUND:
                for rel, target in edges[(a, b)]:
                    print("  %s -> %s" % (rel, target))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
