#!/usr/bin/env python3
"""Checks that the headless side of platform/win32/Win32.h declares what <windows.h> declares: every
constant's value, every function's signature and every struct's size and field offsets, by compiling
static assertions against MinGW-w64's headers. Needs g++ and x86_64-w64-mingw32-g++; prints what differs."""
import os
import re
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
header = open(os.path.join(root, 'platform/win32/Win32.h')).read()
headless = header[header.index('#else'):]
declarations = re.sub(r'/\*\*.*?\*/', '', headless, flags=re.S)
structs = re.findall(r'^(?:struct|union) (\w+)\n\{(.*?)\n\};', headless, flags=re.M | re.S)


def fields(body):
    names = []
    for f in body.split(';'):
        f = f.strip()
        if f and '{' not in f and '}' not in f:
            names.append(re.sub(r'\[.*\]', '', f.split()[-1]))
    return names


with tempfile.TemporaryDirectory() as tmp:
    # The layout on this side, as the headless header gives it.
    lines = []
    for name, body in structs:
        names = ['QuadPart'] if name == 'LARGE_INTEGER' else fields(body)
        for n in names:
            lines.append(f'std::printf("{name} {n} %zu %zu\\n", sizeof({name}), offsetof({name}, {n}));')
    probe = os.path.join(tmp, 'layout.cpp')
    with open(probe, 'w') as f:
        f.write('#include "platform/win32/Win32.h"\n#include <cstdio>\n#include <cstddef>\nint main(){\n')
        f.write('\n'.join(lines) + '\n}\n')
    subprocess.run(['g++', '-std=c++20', '-I', root, probe, '-o', os.path.join(tmp, 'layout')], check=True)
    layout = subprocess.run([os.path.join(tmp, 'layout')], check=True, capture_output=True, text=True).stdout

    checks = ['#define NOMINMAX', '#include <windows.h>', '#include <cstddef>', '#include <type_traits>',
              '#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION',
              '#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002', '#endif']
    for name, value in re.findall(r'inline constexpr \w+ (\w+) = ([^;]+);', headless):
        checks.append(f'static_assert((long long)({name}) == (long long)({value}), "value of {name}");')
    for result, name, params in re.findall(r'^(\w+) WINAPI (\w+)\(([^;]*?)\);', declarations, flags=re.M | re.S):
        params = ' '.join(params.split())
        checks.append(f'static_assert(std::is_same_v<decltype(&{name}), {result} (WINAPI*)({params})>, '
                      f'"signature of {name}");')
    for line in layout.split('\n'):
        if line:
            name, field, size, offset = line.split()
            checks.append(f'static_assert(sizeof({name}) == {size}, "size of {name}");')
            checks.append(f'static_assert(offsetof({name}, {field}) == {offset}, "offset of {name}.{field}");')
    source = os.path.join(tmp, 'check.cpp')
    with open(source, 'w') as f:
        f.write('\n'.join(checks) + '\n')
    compiled = subprocess.run(['x86_64-w64-mingw32-g++', '-std=c++20', '-fsyntax-only', source],
                              capture_output=True, text=True)
    failures = sorted(set(re.findall(r'static assertion failed: (.*)', compiled.stderr)))
    if compiled.returncode != 0:
        print('\n'.join(failures) if failures else compiled.stderr, file=sys.stderr)
        sys.exit(1)
    print(f'Win32.h: {len(checks) - 7} checks agree with windows.h')
