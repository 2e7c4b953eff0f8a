#!/usr/bin/env python3
"""Prints, for each room of frontend/shell/, what a one-line change to it
costs in an existing build folder: the objects compiled again and the
programs and libraries linked again after its interface header changes,
after its private header (`<room>_room_impl.h`, the room's state) changes,
and after the costliest of its .cpp files changes.

    scripts/room_rebuilds.py [build folder] [room...]

The build folder (by default build/test beside this script's checkout) must
be up to date. Each file is given a new modification time, Ninja is asked
what it would do (`ninja -n`, on a copy of the build's manifest so that the
check of the globbed folders does not stand in for the answer) and the file
gets its old time back, so the folder stays up to date and nothing is built.
"""
import os
import pathlib
import re
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
SHELL = ROOT / "frontend" / "shell"
MANIFEST = ".room_rebuilds.ninja"
STEP = re.compile(r"^\[\d+/\d+\] (Building \w+ object|Linking \w+ (?:executable|shared library|static library)) (\S+)")


def dry_run(build):
    out = subprocess.run(["ninja", "-C", str(build), "-f", MANIFEST, "-n"], check=True,
                         capture_output=True, text=True).stdout
    objects, programs, libraries = [], [], []
    for line in out.splitlines():
        m = STEP.match(line)
        if not m:
            continue
        kind, target = m.groups()
        if kind.startswith("Building"):
            objects.append(target)
        elif kind.endswith("executable"):
            programs.append(target)
        else:
            libraries.append(target)
    return objects, programs, libraries


def after_touching(build, path):
    stat = path.stat()
    now = time.time_ns()
    os.utime(path, ns=(now, now))
    try:
        return dry_run(build)
    finally:
        os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))


def rooms():
    for folder in sorted(p for p in SHELL.iterdir() if p.is_dir()):
        headers = sorted(folder.glob("*room.h"))
        if headers:
            yield folder.name, headers[0], sorted(folder.glob("*room_impl.h")), sorted(folder.glob("*.cpp"))


def describe(objects, programs, libraries):
    return (f"{len(objects)} objects compiled again; linked again:"
            f" {len(programs)} programs, {len(libraries)} libraries")


def main():
    arguments = sys.argv[1:]
    build = ROOT / "build" / "test"
    if arguments and (pathlib.Path(arguments[0]) / "build.ninja").exists():
        build = pathlib.Path(arguments.pop(0)).resolve()
    if not (build / "build.ninja").exists():
        sys.exit(f"room_rebuilds: no Ninja build in {build}")
    wanted = set(arguments)
    (build / MANIFEST).write_bytes((build / "build.ninja").read_bytes())
    try:
        stale = dry_run(build)
        if any(stale):
            sys.exit(f"room_rebuilds: {build} is not up to date: build it first")
        for name, header, private, cpps in rooms():
            if wanted and name not in wanted:
                continue
            print(f"{name} room: {header.name}: {describe(*after_touching(build, header))}")
            for h in private:
                print(f"{name} room: {h.name}: {describe(*after_touching(build, h))}")
            worst = None
            for cpp in cpps:
                result = after_touching(build, cpp)
                if worst is None or (len(result[0]), len(result[1])) > (len(worst[1][0]), len(worst[1][1])):
                    worst = (cpp, result)
            if worst:
                print(f"{name} room: {worst[0].name} (costliest of {len(cpps)} .cpp):"
                      f" {describe(*worst[1])}")
    finally:
        (build / MANIFEST).unlink(missing_ok=True)


main()
