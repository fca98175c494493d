#!/usr/bin/env python3
"""Checks that the source folders include one another in one direction only: a file may include files of its
own folder and of the folders below it in LAYERS, never of a folder above. Prints every include that points
up or into a folder outside the layers; the exit status is 1 when there is any."""
import os
import re
import sys

# From the bottom up; folders on one line are one layer and may include one another, except the plug-in
# formats in APART, which are built side by side on the layers below and never include one another.
LAYERS = [
    ['platform'],
    ['engine'],
    ['state'],
    ['model'],
    ['processor'],
    ['resources'],
    ['render'],
    ['editor'],
    ['plugin', 'lv2'],
    ['tools'],
    ['tests', 'bench'],
]
APART = {'plugin', 'lv2'}
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
SOURCES = ('.h', '.cpp', '.rc')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def edges(root):
    """(including file, included path) for every quoted include that names a folder, in every layer."""
    for folder in RANK:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for included in INCLUDE.findall(text):
                    # Generated headers and siblings are named without a folder.
                    if '/' in included:
                        yield os.path.relpath(path, root), included


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = []
    for source, included in edges(root):
        here, there = source.split(os.sep)[0], included.split('/')[0]
        if there not in RANK:
            problems.append(f'{source}: includes "{included}", outside the layers')
        elif here != there and here in APART and there in APART:
            problems.append(f'{source}: includes "{included}": {there}/ and {here}/ are plug-in formats apart')
        elif RANK[there] > RANK[here]:
            problems.append(f'{source}: includes "{included}": {there}/ lies above {here}/')
    for p in problems:
        print(p)
    order = ' < '.join(' = '.join(f + '/' for f in folders) for folders in LAYERS)
    print(f'{len(problems)} includes against the layer order {order}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
