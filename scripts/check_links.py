#!/usr/bin/env python3
"""Link-time dependencies follow the layers as the includes do: no object
file calls a function defined in a higher layer. Reads the static
libraries with nm: between the program's libraries (platform, then imaging
and engine side by side, view, facade, page, app), and between the engine's
folders inside libpennet_engine.a (core, image, render, mesh, then modeling
and figure side by side, scene). A strong definition (T, D, B, R) in a
higher or sideways place that an object file leaves undefined (U) is a
dependency against the order; the ones in scripts/link-exceptions.txt
(place -> place: symbol) are known and stated in docs/ARCHITECTURE.md, any
other fails. The engine's batched objects (unity_<folder>_<n>) each hold
the files of one folder.

Usage: check_links.py BUILD_DIR"""
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, '..', 'src')
LIBRARIES = {'platform': 0, 'imaging': 1, 'engine': 1, 'view': 2, 'facade': 3, 'page': 4, 'app': 5}
ENGINE_FOLDERS = {'core': 0, 'image': 1, 'render': 2, 'mesh': 3, 'modeling': 4, 'figure': 4, 'scene': 5}
NM_LINE = re.compile(r'[^:]+:([^:]+):\s*\S*\s+(\w)\s+(\S+)$')
UNITY_OBJECT = re.compile(r'unity_([a-z]+)_\d+_cxx\.cxx\.o$')


def read_archive(path):
    """(object file, kind, mangled symbol) for every symbol of the archive."""
    out = subprocess.run(['nm', '-A', path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        m = NM_LINE.match(line)
        if m:
            yield m.group(1), m.group(2), m.group(3)


def engine_folders():
    """The engine's object files by name (they are named after their
    sources, which are unique across the engine) with their folders."""
    with open(os.path.join(SRC, 'engine', 'CMakeLists.txt'), encoding='utf-8') as f:
        text = f.read()
    return {m.group(2) + '.cpp.o': m.group(1) for m in re.finditer(r'^\s*(\w+)/(\w+)\.cpp\s*$', text, re.M)}


def engine_folder_of(obj, folders):
    """The folder of an engine object file: a source's own, or a batch's."""
    batch = UNITY_OBJECT.match(obj)
    if batch and batch.group(1) in ENGINE_FOLDERS:
        return batch.group(1)
    return folders.get(obj)


def against_order(places, rank, prefix=''):
    """places: (place, object) -> (defined, used). Rows naming the user's
    place, the place that defines a symbol above or beside it, the symbol,
    and the two object files."""
    definer = {}
    for (place, obj), (defined, _) in places.items():
        for sym in defined:
            definer.setdefault(sym, (place, obj))
    rows = set()
    for (place, obj), (_, used) in places.items():
        for sym in used:
            if sym not in definer:
                continue
            there, there_obj = definer[sym]
            if there != place and rank[there] >= rank[place]:
                rows.add((prefix + place, prefix + there, sym, obj, there_obj))
    return rows


def demangled(symbols):
    out = subprocess.run(['c++filt'], input='\n'.join(symbols), capture_output=True, text=True).stdout
    return dict(zip(symbols, out.split('\n')))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    libraries = {}
    for lib in LIBRARIES:
        path = os.path.join(build, 'src', lib, f'libpennet_{lib}.a')
        for obj, kind, sym in read_archive(path):
            defined, used = libraries.setdefault((lib, obj), (set(), set()))
            if kind == 'U':
                used.add(sym)
            elif kind in 'TDBR':
                defined.add(sym)
    folders = engine_folders()
    engine = {}
    for (lib, obj), symbols in libraries.items():
        if lib != 'engine':
            continue
        folder = engine_folder_of(obj, folders)
        if folder is None:
            print(f'{obj}: an engine object file whose source the engine does not list')
            return 1
        engine[(folder, obj)] = symbols
    rows = against_order(libraries, LIBRARIES) | against_order(engine, ENGINE_FOLDERS, 'engine/')
    names = demangled(sorted({r[2] for r in rows}))
    known = set()
    with open(os.path.join(HERE, 'link-exceptions.txt'), encoding='utf-8') as f:
        for line in f:
            if line.strip() and not line.startswith('#'):
                known.add(line.rstrip('\n'))
    objects = collections.defaultdict(set)
    for user, where, sym, obj, there_obj in rows:
        objects[f'{user} -> {where}: {names[sym]}'].add(f'{obj} -> {there_obj}')
    found = sorted(objects)
    unknown = [row for row in found if row not in known]
    for row in unknown:
        print('against the order:', row, f'({", ".join(sorted(objects[row]))})')
    for row in sorted(known - set(found)):
        print('listed but gone (take it off scripts/link-exceptions.txt):', row)
    if unknown or known - set(found):
        print('Calls must point down the layers (docs/ARCHITECTURE.md).', file=sys.stderr)
        return 1
    print(f'links follow the layer order ({len(known)} known exceptions)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
