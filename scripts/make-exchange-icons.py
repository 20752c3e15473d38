# Draws the exchange screens' four monochrome 32 x 32 icons (white on transparent, as the kit
# tints them) with a small supersampled rasteriser.
import math, struct, sys, zlib

S = 32
SS = 4

def png(path, alpha):
    raw = b''
    for y in range(S):
        raw += b'\x00' + b''.join(struct.pack('BBBB', 255, 255, 255, alpha[y][x]) for x in range(S))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', S, S, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

def render(inside):
    out = []
    for y in range(S):
        row = []
        for x in range(S):
            n = 0
            for sy in range(SS):
                for sx in range(SS):
                    px = x + (sx + 0.5) / SS
                    py = y + (sy + 0.5) / SS
                    n += 1 if inside(px, py) else 0
            row.append(int(round(255 * n / (SS * SS))))
        out.append(row)
    return out

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))

def in_tri(px, py, a, b, c):
    def s(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])
    d1, d2, d3 = s((px, py), a, b), s((px, py), b, c), s((px, py), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)

def warning(px, py):
    a, b, c = (16, 2.5), (30, 29), (2, 29)
    outer = in_tri(px, py, a, b, c)
    inner = in_tri(px, py, (16, 8), (25.5, 26), (6.5, 26))
    mark = seg_dist(px, py, 16, 12.5, 16, 19.5) <= 1.6 or math.hypot(px - 16, py - 23) <= 1.7
    return (outer and not inner) or (inner and mark)

def high_priority(px, py):
    ring = 12.5 <= math.hypot(px - 16, py - 16) <= 15
    bars = any(seg_dist(px, py, cx, 8.5, cx, 18) <= 1.6 or math.hypot(px - cx, py - 22.5) <= 1.8
               for cx in (12.5, 19.5))
    return ring or bars

def ok(px, py):
    ring = 12.5 <= math.hypot(px - 16, py - 16) <= 15
    tick = seg_dist(px, py, 9, 16.5, 14, 21.5) <= 1.8 or seg_dist(px, py, 14, 21.5, 23, 11) <= 1.8
    return ring or tick

def cable(px, py):
    # Three cores leaving a sheath, seen from the side.
    sheath = 5 <= py <= 27 and 2 <= px <= 16 and not (8 <= py <= 24 and 5 <= px <= 16)
    sheath = sheath or (abs(px - 2) <= 1.5 and 5 <= py <= 27)
    cores = any(seg_dist(px, py, 8, cy, 27, cy) <= 2.2 for cy in (10, 16, 22))
    ends = any(math.hypot(px - 28, py - cy) <= 2.8 for cy in (10, 16, 22))
    return sheath or cores or ends

root = sys.argv[1]
png(root + '/misc/warning.png', render(warning))
png(root + '/misc/high_priority.png', render(high_priority))
png(root + '/misc/ok.png', render(ok))
png(root + '/cables/cable.png', render(cable))
