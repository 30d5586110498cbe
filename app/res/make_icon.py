#!/usr/bin/env python3
"""Draws the program icon (32x32, 16 colours) and writes it as a Windows .ico file."""
import struct, sys

# The standard 16-colour palette, as (R, G, B).
PALETTE = [(0,0,0),(128,0,0),(0,128,0),(128,128,0),(0,0,128),(128,0,128),(0,128,128),(192,192,192),
           (128,128,128),(255,0,0),(0,255,0),(255,255,0),(0,0,255),(255,0,255),(0,255,255),(255,255,255)]
BLACK, DKGRAY, LTGRAY, WHITE, BLUE, NAVY, YELLOW, GREEN = 0, 8, 7, 15, 12, 4, 11, 2

def draw():
    px = [[None]*32 for _ in range(32)]          # None = transparent
    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1+1):
            for x in range(x0, x1+1):
                px[y][x] = c
    rect(2, 3, 29, 24, DKGRAY)                   # terminal housing
    rect(3, 4, 28, 23, LTGRAY)
    rect(5, 6, 26, 21, NAVY)                     # screen
    rect(6, 7, 25, 20, BLUE)
    for y in range(15, 21):                      # hills on the screen
        for x in range(6, 26):
            if y >= 20 - min(abs(x-11), 5) or y >= 18 + (x % 3 == 0):
                px[y][x] = GREEN
    rect(19, 9, 22, 12, YELLOW)                  # sun
    rect(12, 25, 19, 27, DKGRAY)                 # stand
    rect(8, 28, 23, 29, DKGRAY)
    return px

def ico(px):
    rows_xor = b''
    rows_and = b''
    for y in reversed(range(32)):                # bottom-up rows
        line = bytearray()
        for x in range(0, 32, 2):
            a = px[y][x] if px[y][x] is not None else 0
            b = px[y][x+1] if px[y][x+1] is not None else 0
            line.append((a << 4) | b)
        rows_xor += bytes(line)
        mask = bytearray(4)
        for x in range(32):
            if px[y][x] is None:
                mask[x // 8] |= 0x80 >> (x % 8)
        rows_and += bytes(mask)
    header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 4, 0, len(rows_xor) + len(rows_and), 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + palette + rows_xor + rows_and
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 32, 32, 16, 0, 1, 4, len(image), 22)
    return directory + image

if __name__ == '__main__':
    with open(sys.argv[1] if len(sys.argv) > 1 else 'pictavo.ico', 'wb') as f:
        f.write(ico(draw()))
