#!/usr/bin/env python3
"""station_bench.py: the production station's figures: pictavo write to many reference terminals at
once (loopback TCP, and serial lines through pictavo-relay), against the slowest target written alone;
peak memory against the content held once; CPU per target per MB. Prints figures, asserts nothing;
exit status 0 when every terminal's stored content was byte-exact."""
import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--build', default='build/native', help='build folder with pictavo, pictavo-terminal, pictavo-relay')
    p.add_argument('--tcp', type=int, default=32, help='terminals on loopback TCP (default 32)')
    p.add_argument('--serial', type=int, default=8, help='relayed serial lines (default 8; 0: none)')
    p.add_argument('--baud', type=int, default=115200, help='serial line rate (default 115200)')
    p.add_argument('--screens', type=int, default=100, help='screens of the TCP content (default 100, a full set)')
    p.add_argument('--user-bytes', type=int, default=1225000,
                   help='user image bytes of the TCP content (default 1,225,000: 6.5 MB with a full set)')
    # At 115,200 baud the full 6.5 MB takes about 9.5 minutes a run; the serial rows default to less.
    p.add_argument('--serial-screens', type=int, default=4, help='screens of the serial content (default 4)')
    p.add_argument('--serial-user-bytes', type=int, default=100000,
                   help='user image bytes of the serial content (default 100,000)')
    p.add_argument('--keep', action='store_true', help='keep the work folder')
    return p.parse_args()


def make_content(folder, user_bytes, screens, seed):
    rnd = random.Random(seed)
    os.makedirs(os.path.join(folder, 'screens'))
    with open(os.path.join(folder, 'user.bin'), 'wb') as f:
        f.write(rnd.randbytes(user_bytes))
    w, h = 160, 120
    row = (w * 3 + 3) & ~3
    pixels = rnd.randbytes(row * h)
    header = b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54) + \
        struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(os.path.join(folder, 'start.bmp'), 'wb') as f:
        f.write(header + pixels)
    for i in range(screens):
        # Marked as JPEG (FF D8 ... FF D9), nearly a full 51,200-byte slot; the terminal checks markers.
        body = bytes(b if b != 0xFF else 0xFE for b in rnd.randbytes(50000))
        with open(os.path.join(folder, 'screens', '%02d.jpg' % i), 'wb') as f:
            f.write(b'\xff\xd8\xff\xe0' + body + b'\xff\xd9')


def run_measured(argv):
    """Runs argv under GNU time; gives (exit status, wall seconds, peak RSS KiB, CPU seconds, stdout).
    GNU time, not wait4 here: a child's peak RSS would start from this Python process's at the fork."""
    with tempfile.NamedTemporaryFile('r', suffix='.time') as figures:
        start = time.monotonic()
        done = subprocess.run(['/usr/bin/time', '-o', figures.name, '-f', '%M %U %S'] + argv,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wall = time.monotonic() - start
        rss, user, system = figures.read().split()[-3:]
    return done.returncode, wall, int(rss), float(user) + float(system), done.stdout.decode()


def start_terminal(exe, out, extra):
    child = subprocess.Popen([exe, '--quiet', '--out', out] + extra, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    line = child.stdout.readline().decode()
    m = re.match(r'listening on 127\.0\.0\.1:(\d+)', line)
    return child, (m.group(1) if m else None)


def byte_exact(out, unpacked):
    for name in ('user-image.bin', 'start-image.bin', 'screen-set.bin'):
        a = os.path.join(out, name)
        if not os.path.exists(a):
            return False
        with open(a, 'rb') as f, open(os.path.join(unpacked, name), 'rb') as g:
            if f.read() != g.read():
                return False
    return True


def row(name, targets, content, whole, slowest_alone, rss_all, rss_one, cpu):
    mb = content / 1e6
    per_target = (rss_all - rss_one) / (targets - 1) if targets > 1 else 0
    print('| %s | %d | %.2f MB | %.2f s | %.2f s | %.3f | %d KiB | %d KiB | %.0f KiB | %.3f s |' % (
        name, targets, mb, whole, slowest_alone, whole / slowest_alone if slowest_alone > 0 else 0,
        rss_one, rss_all, per_target, cpu / targets / mb))


def bench(args, kind, tools, work, count, user_bytes, screens):
    pictavo, terminal, relay = tools
    folder = os.path.join(work, kind)
    os.makedirs(folder)
    make_content(folder, user_bytes, screens, 7)
    package = os.path.join(folder, 'all.bin')
    subprocess.run([pictavo, 'pack', '--user', os.path.join(folder, 'user.bin'), '--start',
                    os.path.join(folder, 'start.bmp'), '--screens', os.path.join(folder, 'screens'), '-o', package],
                   check=True, stdout=subprocess.DEVNULL)
    unpacked = os.path.join(folder, 'unpacked')
    subprocess.run([pictavo, 'unpack', package, '-o', unpacked], check=True, stdout=subprocess.DEVNULL)
    content = sum(os.path.getsize(os.path.join(unpacked, n)) for n in ('user-image.bin', 'start-image.bin', 'screen-set.bin'))
    children, targets, outs = [], [], []
    for i in range(count):
        out = os.path.join(folder, 'out%02d' % i)
        outs.append(out)
        if kind == 'tcp':
            child, port = start_terminal(terminal, out, ['--port', '0'])
            children.append(child)
            targets.append('tcp:127.0.0.1:' + port)
        else:
            station_end, terminal_end = os.path.join(folder, 's%02d' % i), os.path.join(folder, 't%02d' % i)
            line = subprocess.Popen([relay, '--baud', str(args.baud), 'pty:' + station_end, 'pty:' + terminal_end],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            children.append(line)
            for _ in range(300):
                if os.path.exists(station_end) and os.path.exists(terminal_end):
                    break
                time.sleep(0.01)
            child, _ = start_terminal(terminal, out, ['--serial', terminal_end, '--baud', str(args.baud)])
            children.append(child)
            targets.append('serial:%s:%d' % (station_end, args.baud))
    try:
        argv = [pictavo, 'write', '--package', package]
        for t in targets:
            argv += ['--to', t]
        code, whole, rss_all, cpu, _ = run_measured(argv)
        exact = sum(1 for out in outs if byte_exact(out, unpacked))
        # Alone: every TCP target; one serial line (all lines are alike, and each takes minutes).
        alone = targets if kind == 'tcp' else targets[:1]
        times, rss_one = [], 0
        for t in alone:
            c, wall, rss, _, _ = run_measured([pictavo, 'write', '--package', package, '--to', t])
            times.append(wall)
            rss_one = max(rss_one, rss)
            code = code or c
        note = '%s: %d targets, exit %d, %d of %d terminals byte-exact; alone: %d run(s), %.2f to %.2f s' % (
            kind, count, code, exact, count, len(times), min(times), max(times))
        return (kind, count, content, whole, max(times), rss_all, rss_one, cpu), note, exact == count and code == 0
    finally:
        for child in children:
            child.terminate()
        for child in children:
            child.wait()


def main():
    args = parse_args()
    tools = [os.path.join(args.build, p) for p in ('cli/pictavo', 'tools/terminal/pictavo-terminal',
                                                    'tools/relay/pictavo-relay')]
    for t in tools:
        if not os.access(t, os.X_OK):
            print('station_bench: %s is missing; build pictavo-cli, pictavo-terminal and pictavo-relay' % t,
                  file=sys.stderr)
            return 2
    work = tempfile.mkdtemp(prefix='station-bench-')
    rows, notes, ok = [], [], True
    try:
        runs = [('tcp', args.tcp, args.user_bytes, args.screens)]
        if args.serial > 0:
            runs.append(('serial', args.serial, args.serial_user_bytes, args.serial_screens))
        for kind, count, user_bytes, screens in runs:
            r, note, good = bench(args, kind, tools, work, count, user_bytes, screens)
            rows.append(r)
            notes.append(note)
            ok = ok and good
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print('| link | targets | content | whole run | slowest alone | ratio | peak RSS, one target | peak RSS, all | per target | CPU per target per MB |')
    print('|---|---|---|---|---|---|---|---|---|---|')
    for r in rows:
        row(*r)
    for n in notes:
        print(n)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
