#!/usr/bin/env python3
"""Runs the example recording through the LV2 plug-in with lv2apply and through the VST 3 module with
velsa-denoise, for each case of the table, and checks that the outputs are equal bit for bit. lv2apply runs
one frame per cycle, so the tool runs with --block-size 1. The plug-in reports no latency and its output
carries the look-ahead (14 samples at 44.1 kHz), which the tool takes off: the plug-in's output must be
that many zeros, then the tool's output sample for sample.
Usage: same_as_tool.py BUILD_DIR EXAMPLE"""
import array
import os
import subprocess
import sys
import tempfile

LOOKAHEAD_44K1 = 14

# (name, channels, lv2apply controls, velsa-denoise options)
CASES = [
    ('talk', 1, {'denoise_mode': 0, 'noise_reduction': 80}, ['-m', 'talk', '-r', '80']),
    ('sing', 1, {'denoise_mode': 1, 'noise_reduction': 80}, ['-m', 'sing', '-r', '80']),
    ('balance', 1, {'denoise_mode': 2, 'noise_reduction': 80}, ['-m', 'balance', '-r', '80']),
    ('talk-stereo', 2, {'denoise_mode': 0, 'noise_reduction': 60}, ['-m', 'talk', '-r', '60']),
    ('sing-stereo', 2, {'denoise_mode': 1, 'noise_reduction': 60}, ['-m', 'sing', '-r', '60']),
    ('balance-stereo', 2, {'denoise_mode': 2, 'noise_reduction': 60}, ['-m', 'balance', '-r', '60']),
    ('expander-limit', 1,
     {'denoise_mode': 0, 'noise_reduction': 100, 'sfe_threshold': -45, 'sfe_range': -20, 'maximum_reduction': 12},
     ['-m', 'talk', '-r', '100', '--sfe-threshold', '-45', '--sfe-range', '-20', '--max-reduction', '12']),
    ('bypassed', 2, {'denoise_mode': 1, 'noise_reduction': 90, 'enabled': 0}, ['-m', 'sing', '-r', '90', '--bypass']),
]


def floats(path):
    raw = path + '.f32'
    subprocess.run(['sox', '-V1', path, '-t', 'f32', raw], check=True)
    values = array.array('f')
    with open(raw, 'rb') as f:
        values.frombytes(f.read())
    return values


def main():
    build, example = sys.argv[1], sys.argv[2]
    tool = os.path.join(build, 'bin', 'velsa-denoise')
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        lv2_path = os.path.join(work, 'lv2')
        os.mkdir(lv2_path)
        os.symlink(os.path.join(build, 'velsa-de-noise.lv2'), os.path.join(lv2_path, 'velsa-de-noise.lv2'))
        env = dict(os.environ, LV2_PATH=lv2_path)
        inputs = {1: os.path.join(work, 'mono.wav'), 2: os.path.join(work, 'stereo.wav')}
        subprocess.run(['sox', '-V1', example, '-e', 'floating-point', '-b', '32', inputs[1]], check=True)
        subprocess.run(['sox', '-V1', example, '-e', 'floating-point', '-b', '32', '-c', '2', inputs[2],
                        'remix', '1', '1v0.7'], check=True)
        for name, channels, controls, options in CASES:
            uri = 'urn:orvane:velsa-de-noise:' + ('mono' if channels == 1 else 'stereo')
            ours = os.path.join(work, name + '-lv2.wav')
            theirs = os.path.join(work, name + '-vst3.wav')
            command = ['lv2apply', '-i', inputs[channels], '-o', ours]
            for symbol, value in controls.items():
                command += ['-c', symbol, str(value)]
            subprocess.run(command + [uri], check=True, env=env)
            subprocess.run([tool, '-q', *options, '--block-size', '1', '--float', inputs[channels], theirs],
                           check=True)
            a, b = floats(ours), floats(theirs)
            shift = LOOKAHEAD_44K1 * channels
            lead_ok = all(x == 0.0 for x in a[:shift])
            differing = sum(1 for i in range(len(b) - shift) if a[i + shift] != b[i])
            ok = len(a) == len(b) and lead_ok and differing == 0
            print(f'{name}: {len(a)} samples, {differing} differ, leading zeros {"yes" if lead_ok else "no"}: '
                  f'{"ok" if ok else "FAILED"}')
            failures += 0 if ok else 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
