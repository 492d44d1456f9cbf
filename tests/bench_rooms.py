#!/usr/bin/env python3
"""The benchmark's rooms include one another only as docs/architecture.md allows, and the rooms
it allows form no cycle.

    tests/bench_rooms.py [SOURCE]

A room is a folder of bench/; bench/main.cpp is the room `main` and bench/options.* the room
`options`. The allowed includes are the lines `ROOM -> ROOM ...` of the ```rooms block in
docs/architecture.md. Every fault is printed, naming the file and line at fault; the status is 1
if there is any.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"bench/([^"]+)"')
ROOMS_BLOCK = re.compile(r"^```rooms\n(.*?)^```", re.MULTILINE | re.DOTALL)


def room_of(path):
    """The room of a path under bench/, such as "harness/run.h" or "main.cpp"."""
    head, _, rest = path.partition("/")
    return head if rest else head.split(".")[0]


def allowed_rooms(architecture):
    """{room: set of rooms it may include}, as docs/architecture.md's ```rooms block says."""
    with open(architecture, encoding="utf-8") as f:
        block = ROOMS_BLOCK.search(f.read())
    if block is None:
        sys.exit(f"{architecture}: no ```rooms block saying which rooms may include which")
    allowed = {}
    for number, line in enumerate(block.group(1).splitlines(), 1):
        if not line.strip():
            continue
        room, arrow, targets = line.partition("->")
        if not arrow or len(room.split()) != 1:
            sys.exit(f"{architecture}: the rooms block's line {number} is not ROOM -> ROOM ...: {line}")
        allowed[room.strip()] = set(targets.split())
    return allowed


def cycle_in(allowed):
    """One cycle of the graph as a list of rooms, its first room again at its end, or None."""
    done, path = set(), []

    def visit(room):
        if room in path:
            return path[path.index(room):] + [room]
        if room in done:
            return None
        path.append(room)
        for target in sorted(allowed.get(room, ())):
            found = visit(target)
            if found:
                return found
        path.pop()
        done.add(room)
        return None

    for room in sorted(allowed):
        found = visit(room)
        if found:
            return found
    return None


def faults(source):
    architecture = os.path.join(source, "docs", "architecture.md")
    allowed = allowed_rooms(architecture)
    found = []
    for room, targets in sorted(allowed.items()):
        for target in sorted(targets - allowed.keys()):
            found.append(f"docs/architecture.md: {room} may include {target}, which is no room")
    cycle = cycle_in(allowed)
    if cycle:
        found.append("docs/architecture.md: the rooms' includes form a cycle: " + " -> ".join(cycle))

    bench = os.path.join(source, "bench")
    for folder, _, names in sorted(os.walk(bench)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), bench)
            room = room_of(path)
            if room not in allowed:
                found.append(f"bench/{path}: its room {room} is not in docs/architecture.md's "
                             "rooms block")
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = room_of(match.group(1))
                    if target != room and target not in allowed[room]:
                        may = " ".join(sorted(allowed[room])) or "no other room"
                        found.append(f"bench/{path}:{number}: includes bench/{match.group(1)}, "
                                     f"but {room} may include only: {may}")
    return found


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    found = faults(source)
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
