#!/usr/bin/env python3
"""Draws the program's plain icon images (rating icons, the widget kit's single-colour images,
notification icons, start-menu pictures, report logo) as PNG files under resources/. Standard
library only; run it again after changing a shape: ./scripts/make-icons.py"""

import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

COLORS = {
    "white": (245, 245, 245), "green": (46, 160, 67), "yellow": (240, 200, 30),
    "orange": (245, 130, 20), "red": (215, 40, 40), "gray": (150, 150, 150),
    "cyan": (20, 190, 200), "blue": (30, 90, 210), "dark": (40, 40, 40),
    "black": (0, 0, 0),
}


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def render(size, layers, samples=3, height=None):
    """layers: list of (inside(x, y) -> bool, colour) on a unit square, drawn in order; a colour
    of None erases what the earlier layers drew. A height other than the size stretches the unit
    square to a rectangle."""
    width = size
    height = size if height is None else height
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / width
                    y = (py + (sy + 0.5) / samples) / height
                    colour = None
                    for inside, c in layers:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 255
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                scale = 255 / alpha
                row.append(tuple(int(min(255, v / n * scale)) for v in acc[:3]) + (int(alpha),))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w):
    return lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rhombus(cx, cy, r):
    return lambda x, y: abs(x - cx) + abs(y - cy) <= r


def triangle(ax, ay, bx, by, cx, cy):
    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


def arc(cx, cy, r, w, start, end):
    """A stroke along a circle between two angles in degrees (0 = right, clockwise on screen)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > w / 2:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return start <= a <= end
    return inside


def face(colour, mouth):
    layers = [(circle(0.5, 0.5, 0.46), colour), (ring(0.5, 0.5, 0.46, 0.04), COLORS["dark"]),
              (circle(0.36, 0.4, 0.055), COLORS["dark"]), (circle(0.64, 0.4, 0.055), COLORS["dark"])]
    if mouth == "happy":
        layers.append((arc(0.5, 0.5, 0.25, 0.05, 30, 150), COLORS["dark"]))
    elif mouth == "sad":
        layers.append((arc(0.5, 0.85, 0.25, 0.05, 210, 330), COLORS["dark"]))
    else:
        layers.append((rect(0.32, 0.66, 0.68, 0.71), COLORS["dark"]))
    return layers


def question():
    grey = COLORS["gray"]
    return [(circle(0.5, 0.5, 0.46), grey), (ring(0.5, 0.5, 0.46, 0.04), COLORS["dark"]),
            (arc(0.5, 0.36, 0.14, 0.07, 180, 360), COLORS["white"]),
            (arc(0.5, 0.36, 0.14, 0.07, 0, 90), COLORS["white"]),
            (rect(0.465, 0.5, 0.535, 0.62), COLORS["white"]),
            (circle(0.5, 0.74, 0.045), COLORS["white"])]


def traffic_light(lit):
    layers = [(rect(0.3, 0.04, 0.7, 0.96), COLORS["dark"])]
    for i, y in enumerate((0.2, 0.5, 0.8)):
        colour = (80, 80, 80)
        if lit is not None and lit[0] == i:
            colour = COLORS[lit[1]]
        layers.append((circle(0.5, y, 0.12), colour))
    return layers


def thumb(up):
    def flip(f):
        return (lambda x, y: f(x, y)) if up else (lambda x, y: f(x, 1 - y))
    green, red = COLORS["green"], COLORS["red"]
    colour = green if up else red
    return [(flip(rect(0.18, 0.45, 0.34, 0.9)), colour),
            (flip(rect(0.38, 0.42, 0.8, 0.9)), colour),
            (flip(triangle(0.38, 0.45, 0.52, 0.1, 0.62, 0.45)), colour)]


def so_so():
    colour = COLORS["yellow"]
    return [(rect(0.1, 0.38, 0.55, 0.62), colour), (triangle(0.55, 0.22, 0.9, 0.5, 0.55, 0.78), colour)]


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def segment(x0, y0, x1, y1, w):
    """A stroke of width w between two points, with round ends."""
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)
        t = min(1.0, max(0.0, t))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2
    return inside


def polyline(points, w):
    strokes = [segment(a[0], a[1], b[0], b[1], w) for a, b in zip(points, points[1:])]
    return lambda x, y: any(f(x, y) for f in strokes)


def gear(cx, cy, r_in, r_out, teeth, hole):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if d <= hole or d > r_out:
            return False
        if d <= r_in:
            return True
        a = math.degrees(math.atan2(y - cy, x - cx)) % (360.0 / teeth)
        return a < 360.0 / teeth * 0.45
    return inside


# Kit images are single-coloured: the program recolours every opaque pixel to one palette
# colour at run time, so shapes inside a symbol are holes (colour None), not other colours.
INK = (250, 250, 250)


def write_kit_icons():
    ink = INK
    misc = "icons/default/misc/"
    write_icon(misc + "checkbox_unchecked.png", 64,
               [(rounded_rect(0.08, 0.08, 0.92, 0.92, 0.14), ink),
                (rounded_rect(0.16, 0.16, 0.84, 0.84, 0.08), None)])
    write_icon(misc + "checkbox_checked.png", 64,
               [(rounded_rect(0.08, 0.08, 0.92, 0.92, 0.14), ink),
                (rounded_rect(0.16, 0.16, 0.84, 0.84, 0.08), None),
                (polyline([(0.27, 0.5), (0.44, 0.67), (0.74, 0.33)], 0.12), ink)])
    write_icon(misc + "crown.png", 32,
               [(lambda x, y: 0.2 <= x <= 0.8 and 0.62 <= y <= 0.78, ink),
                (triangle(0.2, 0.66, 0.12, 0.28, 0.42, 0.66), ink),
                (triangle(0.32, 0.66, 0.5, 0.2, 0.68, 0.66), ink),
                (triangle(0.58, 0.66, 0.88, 0.28, 0.8, 0.66), ink),
                (circle(0.12, 0.26, 0.07), ink), (circle(0.5, 0.18, 0.07), ink),
                (circle(0.88, 0.26, 0.07), ink), (rect(0.2, 0.84, 0.8, 0.9), ink)])

    arrows = "icons/default/arrows/"
    write_icon(arrows + "down.png", 32, [(triangle(0.15, 0.3, 0.85, 0.3, 0.5, 0.72), ink)])
    write_icon(arrows + "up.png", 32, [(triangle(0.15, 0.7, 0.85, 0.7, 0.5, 0.28), ink)])
    write_icon(arrows + "down_small.png", 16,
               [(polyline([(0.2, 0.35), (0.5, 0.65), (0.8, 0.35)], 0.16), ink)])
    write_icon(arrows + "up_small.png", 16,
               [(polyline([(0.2, 0.65), (0.5, 0.35), (0.8, 0.65)], 0.16), ink)])

    # Grips: five dots along the handle, 30 x 6 pixels lying and 6 x 30 standing.
    dots = [circle(0.1 + 0.2 * i, 0.5, 0.07) for i in range(5)]
    lying = [(lambda x, y, f=f: f(x, (y - 0.5) * 0.2 + 0.5), ink) for f in dots]
    write_png(os.path.join(ROOT, "icons/default/splitter/splitter-horizontal.png"), 30, 6,
              render(30, lying, height=6))
    standing = [(lambda x, y, f=f: f(y, (x - 0.5) * 0.2 + 0.5), ink) for f in dots]
    write_png(os.path.join(ROOT, "icons/default/splitter/splitter-vertical.png"), 6, 30,
              render(6, standing, height=30))

    # Notification icons, in the same single-colour way.
    write_icon("notification/icons/Info-26.png", 26,
               [(circle(0.5, 0.5, 0.46), ink), (rect(0.43, 0.42, 0.57, 0.78), None),
                (circle(0.5, 0.26, 0.08), None)])
    write_icon("notification/icons/Warning-26.png", 26,
               [(triangle(0.5, 0.05, 0.97, 0.92, 0.03, 0.92), ink),
                (rect(0.44, 0.34, 0.56, 0.64), None), (circle(0.5, 0.77, 0.065), None)])
    write_icon("notification/icons/Debug-26.png", 26,
               [(rounded_rect(0.08, 0.08, 0.92, 0.92, 0.1), ink),
                (rect(0.24, 0.28, 0.76, 0.37), None), (rect(0.24, 0.47, 0.76, 0.56), None),
                (rect(0.24, 0.66, 0.6, 0.75), None)])
    write_icon("notification/icons/Error-26.png", 26,
               [(circle(0.5, 0.5, 0.46), ink), (segment(0.33, 0.33, 0.67, 0.67, 0.13), None),
                (segment(0.67, 0.33, 0.33, 0.67, 0.13), None)])

    # Start-menu symbols, one per workflow entry.
    wave = [(0.1 + 0.8 * i / 40, 0.5 - 0.22 * math.sin(2 * math.pi * 2 * i / 40)) for i in range(41)]
    tiles = [
        # New measurement task: a clipboard with a plus.
        [(rounded_rect(0.2, 0.14, 0.8, 0.9, 0.06), ink), (rounded_rect(0.27, 0.22, 0.73, 0.83, 0.03), None),
         (rounded_rect(0.36, 0.08, 0.64, 0.2, 0.04), ink),
         (rect(0.46, 0.36, 0.54, 0.72), ink), (rect(0.32, 0.5, 0.68, 0.58), ink)],
        # Calibration: a gauge with its needle.
        [(arc(0.5, 0.6, 0.36, 0.08, 180, 360), ink), (segment(0.5, 0.6, 0.72, 0.36, 0.07), ink),
         (circle(0.5, 0.6, 0.07), ink)] + [
            (segment(0.5 + 0.26 * math.cos(math.radians(a)), 0.6 + 0.26 * math.sin(math.radians(a)),
                     0.5 + 0.31 * math.cos(math.radians(a)), 0.6 + 0.31 * math.sin(math.radians(a)), 0.04), ink)
            for a in range(180, 361, 30)],
        # Sensitivity check: a target.
        [(ring(0.5, 0.5, 0.4, 0.07), ink), (ring(0.5, 0.5, 0.25, 0.07), ink), (circle(0.5, 0.5, 0.09), ink)],
        # Measurement: a wave.
        [(polyline(wave, 0.07), ink), (rect(0.08, 0.82, 0.92, 0.86), ink)],
        # Report: a page with lines.
        [(rounded_rect(0.22, 0.1, 0.78, 0.9, 0.05), ink), (rounded_rect(0.29, 0.17, 0.71, 0.83, 0.03), None)] +
        [(rect(0.35, y, 0.65, y + 0.05), ink) for y in (0.3, 0.44, 0.58, 0.72)],
        # Pinpointing: a map pin.
        [(circle(0.5, 0.38, 0.26), ink), (triangle(0.28, 0.5, 0.72, 0.5, 0.5, 0.92), ink),
         (circle(0.5, 0.38, 0.1), None)],
        # Cable manager: a cable cross-section with three cores.
        [(ring(0.5, 0.5, 0.42, 0.07), ink), (circle(0.5, 0.34, 0.12), ink),
         (circle(0.36, 0.6, 0.12), ink), (circle(0.64, 0.6, 0.12), ink)],
        # Settings: a gear.
        [(gear(0.5, 0.5, 0.3, 0.42, 8, 0.12), ink)],
    ]
    for i, layers in enumerate(tiles):
        write_icon("startmenu/%d.png" % i, 100, layers)


# Application shell: the program icon, the exit dialog's bulb and the cable plan's station.
def write_shell_icons():
    ink = INK
    # Program icon: a cable end with three cores on a dark round tile and a spark above it.
    navy, amber = (28, 52, 96), (245, 170, 30)
    write_icon("icons/200x200/icon.png", 200,
               [(rounded_rect(0.04, 0.04, 0.96, 0.96, 0.18), navy),
                (ring(0.5, 0.58, 0.3, 0.05), COLORS["white"]),
                (circle(0.5, 0.47, 0.085), (200, 120, 40)),
                (circle(0.4, 0.65, 0.085), (200, 120, 40)),
                (circle(0.6, 0.65, 0.085), (200, 120, 40)),
                (polyline([(0.56, 0.08), (0.44, 0.2), (0.56, 0.22), (0.44, 0.34)], 0.05), amber)],
               )
    # Exit dialog: a light bulb, single-coloured like the other kit images.
    write_icon("icons/default/misc/idea-100.png", 100,
               [(circle(0.5, 0.4, 0.26), ink), (circle(0.5, 0.4, 0.19), None),
                (rect(0.38, 0.56, 0.62, 0.66), ink), (rect(0.41, 0.7, 0.59, 0.75), ink),
                (rect(0.44, 0.79, 0.56, 0.84), ink),
                (polyline([(0.43, 0.5), (0.5, 0.36), (0.57, 0.5)], 0.04), ink)] +
               [(segment(0.5 + 0.33 * math.cos(math.radians(a)), 0.4 + 0.33 * math.sin(math.radians(a)),
                         0.5 + 0.42 * math.cos(math.radians(a)), 0.4 + 0.42 * math.sin(math.radians(a)),
                         0.035), ink) for a in (180, 225, 270, 315, 360)])
    # Cable plan: a substation, a small building with a warning bolt, in its own colours.
    write_icon("images/substation_default.png", 100,
               [(rect(0.14, 0.36, 0.86, 0.92), (120, 128, 138)),
                (triangle(0.08, 0.38, 0.92, 0.38, 0.5, 0.1), (90, 96, 104)),
                (rect(0.42, 0.62, 0.58, 0.92), (60, 64, 70)),
                (polyline([(0.55, 0.4), (0.44, 0.5), (0.56, 0.5), (0.45, 0.6)], 0.045), amber)])

# File dialog: navigation, view and type icons (single-coloured like the kit's) and the image
# list's placeholder, which is shown as it is.
def folder_shape():
    return [(rounded_rect(0.06, 0.22, 0.5, 0.4, 0.05), INK), (rounded_rect(0.06, 0.3, 0.94, 0.84, 0.06), INK)]


def page_shape():
    """A page with its top right corner folded over."""
    return [(lambda x, y: 0.18 <= x <= 0.82 and 0.06 <= y <= 0.94 and (x - 0.6) <= (y - 0.06), INK),
            (lambda x, y: 0.6 <= x <= 0.82 and 0.06 <= y <= 0.28 and (x - 0.6) <= (y - 0.06), INK),
            (lambda x, y: 0.64 <= x and y <= 0.24 and (x - 0.6) <= (y - 0.06) - 0.06, None)]


def write_cablemanager_icons():
    """The cable manager's and the PDF viewer's tool buttons."""
    ink = INK
    arrows = "icons/default/arrows/"
    misc = "icons/default/misc/"
    write_icon(arrows + "left_right.png", 32,
               [(triangle(0.06, 0.5, 0.32, 0.2, 0.32, 0.8), ink),
                (triangle(0.94, 0.5, 0.68, 0.2, 0.68, 0.8), ink), (rect(0.3, 0.42, 0.7, 0.58), ink)])
    write_icon(misc + "print.png", 64,
               [(rect(0.1, 0.35, 0.9, 0.72), ink), (rect(0.25, 0.08, 0.75, 0.35), ink),
                (rect(0.25, 0.6, 0.75, 0.94), ink), (rect(0.3, 0.66, 0.7, 0.9), None)])
    write_icon(misc + "save.png", 64,
               [(rect(0.1, 0.1, 0.9, 0.9), ink), (rect(0.25, 0.1, 0.75, 0.38), None),
                (rect(0.22, 0.55, 0.78, 0.9), None)])
    write_icon(misc + "fit_paper_width.png", 64,
               page_shape() + [(rect(0.02, 0.46, 0.98, 0.54), ink)])
    write_icon(misc + "fit_paper_high.png", 64,
               page_shape() + [(rect(0.46, 0.0, 0.54, 1.0), ink)])
    # The task tool bar of the cable summary.
    write_icon(misc + "open_in_browser.png", 64,
               folder_shape() + [(rect(0.44, 0.42, 0.56, 0.78), None),
                                 (triangle(0.5, 0.36, 0.32, 0.56, 0.68, 0.56), None)])
    write_icon(misc + "clean_up.png", 64,
               [(segment(0.78, 0.06, 0.5, 0.5, 0.09), ink),
                (triangle(0.5, 0.42, 0.2, 0.92, 0.78, 0.92), ink),
                (segment(0.38, 0.7, 0.34, 0.92, 0.03), None),
                (segment(0.5, 0.66, 0.5, 0.92, 0.03), None),
                (segment(0.62, 0.7, 0.66, 0.92, 0.03), None)])
    write_icon(misc + "overview_page.png", 64,
               page_shape() + [(rect(0.28, 0.38, 0.72, 0.44), None), (rect(0.28, 0.54, 0.72, 0.6), None),
                               (rect(0.28, 0.7, 0.6, 0.76), None)])
    write_icon(misc + "external_link.png", 64,
               [(rect(0.1, 0.22, 0.78, 0.9), ink), (rect(0.18, 0.3, 0.7, 0.82), None),
                (rect(0.46, 0.06, 0.94, 0.5), None),
                (segment(0.4, 0.6, 0.86, 0.14, 0.09), ink),
                (triangle(0.94, 0.06, 0.56, 0.06, 0.94, 0.44), ink)])
    cables = "icons/default/cables/"
    write_icon(cables + "task-resume.png", 64,
               page_shape() + [(triangle(0.36, 0.36, 0.36, 0.8, 0.7, 0.58), None)])
    write_icon(cables + "task-clone.png", 64,
               [(rect(0.06, 0.06, 0.62, 0.7), ink), (rect(0.14, 0.14, 0.54, 0.62), None),
                (rect(0.38, 0.3, 0.94, 0.94), ink)])
    write_icon(misc + "info.png", 64,
               [(ring(0.5, 0.5, 0.42, 0.08), ink), (circle(0.5, 0.3, 0.065), ink),
                (rect(0.44, 0.42, 0.56, 0.76), ink)])
    write_icon(misc + "cancel.png", 64,
               [(polyline([(0.15, 0.15), (0.85, 0.85)], 0.12), ink),
                (polyline([(0.85, 0.15), (0.15, 0.85)], 0.12), ink)])


def write_filedialog_icons():
    ink = INK
    arrows = "icons/default/arrows/"
    misc = "icons/default/misc/"
    write_icon(arrows + "left.png", 32,
               [(triangle(0.12, 0.5, 0.5, 0.15, 0.5, 0.85), ink), (rect(0.45, 0.4, 0.88, 0.6), ink)])
    write_icon(arrows + "right.png", 32,
               [(triangle(0.88, 0.5, 0.5, 0.15, 0.5, 0.85), ink), (rect(0.12, 0.4, 0.55, 0.6), ink)])
    write_icon(arrows + "updates_available.png", 32,
               [(arc(0.5, 0.52, 0.32, 0.12, 0, 290), ink),
                (triangle(0.6, 0.04, 0.6, 0.42, 0.86, 0.2), ink)])
    write_icon(misc + "home.png", 64,
               [(triangle(0.5, 0.08, 0.06, 0.5, 0.94, 0.5), ink), (rect(0.18, 0.45, 0.82, 0.9), ink),
                (rect(0.42, 0.6, 0.58, 0.9), None), (rect(0.66, 0.12, 0.78, 0.35), ink)])
    write_icon(misc + "new_folder.png", 64,
               folder_shape() + [(rect(0.46, 0.42, 0.54, 0.76), None), (rect(0.33, 0.55, 0.67, 0.63), None)])
    write_icon(misc + "folder.png", 64, folder_shape())
    write_icon(misc + "grid.png", 64,
               [(rounded_rect(x, y, x + 0.36, y + 0.36, 0.05), ink)
                for x in (0.1, 0.54) for y in (0.1, 0.54)])
    write_icon(misc + "list.png", 64,
               [(circle(0.15, y, 0.07), ink) for y in (0.22, 0.5, 0.78)] +
               [(rect(0.3, y - 0.06, 0.92, y + 0.06), ink) for y in (0.22, 0.5, 0.78)])
    write_icon(misc + "usb_on.png", 64,
               [(rounded_rect(0.3, 0.36, 0.7, 0.94, 0.06), ink), (rect(0.36, 0.06, 0.64, 0.36), ink),
                (rect(0.41, 0.14, 0.47, 0.22), None), (rect(0.53, 0.14, 0.59, 0.22), None)])
    write_icon(misc + "downloads.png", 64,
               [(rect(0.42, 0.06, 0.58, 0.5), ink), (triangle(0.22, 0.42, 0.78, 0.42, 0.5, 0.72), ink),
                (rect(0.08, 0.64, 0.18, 0.92), ink), (rect(0.82, 0.64, 0.92, 0.92), ink),
                (rect(0.08, 0.84, 0.92, 0.92), ink)])
    write_icon(misc + "monitor.png", 64,
               [(rounded_rect(0.06, 0.12, 0.94, 0.7, 0.05), ink), (rect(0.13, 0.19, 0.87, 0.63), None),
                (rect(0.44, 0.7, 0.56, 0.82), ink), (rect(0.26, 0.82, 0.74, 0.9), ink)])
    write_icon(misc + "hdd.png", 64,
               [(rounded_rect(0.06, 0.3, 0.94, 0.72, 0.08), ink), (circle(0.78, 0.51, 0.06), None),
                (rect(0.16, 0.47, 0.56, 0.55), None)])
    write_icon(misc + "file.png", 64, page_shape())
    write_icon(misc + "pdf.png", 64,
               page_shape() + [(rect(0.3, y, 0.7, y + 0.07), None) for y in (0.42, 0.56, 0.7)])
    write_icon(misc + "help.png", 64,
               [(circle(0.5, 0.5, 0.46), ink), (arc(0.5, 0.36, 0.14, 0.08, 180, 360), None),
                (arc(0.5, 0.36, 0.14, 0.08, 0, 90), None), (rect(0.46, 0.5, 0.54, 0.62), None),
                (circle(0.5, 0.75, 0.05), None)])
    grey = (170, 170, 170)
    write_icon("images/Placeholder.png", 128,
               [(rounded_rect(0.08, 0.16, 0.92, 0.84, 0.04), grey),
                (rect(0.14, 0.22, 0.86, 0.78), None),
                (triangle(0.16, 0.76, 0.42, 0.4, 0.62, 0.76), grey),
                (triangle(0.48, 0.76, 0.66, 0.52, 0.84, 0.76), grey),
                (circle(0.72, 0.36, 0.07), grey)])


# Segment editing: the list's row, cut and delete buttons and the type editors' add and edit.
def write_segment_icons():
    ink = INK
    misc = "icons/default/misc/"
    write_icon(misc + "plus.png", 64,
               [(rect(0.42, 0.14, 0.58, 0.86), ink), (rect(0.14, 0.42, 0.86, 0.58), ink)])
    write_icon(misc + "add_row.png", 64,
               [(rect(0.1, 0.2, 0.6, 0.32), ink), (rect(0.1, 0.44, 0.6, 0.56), ink),
                (rect(0.72, 0.44, 0.84, 0.8), ink), (rect(0.6, 0.56, 0.96, 0.68), ink)])
    write_icon(misc + "add_row_rotated.png", 64,
               [(rect(0.2, 0.1, 0.32, 0.6), ink), (rect(0.44, 0.1, 0.56, 0.6), ink),
                (rect(0.62, 0.66, 0.74, 0.98), ink), (rect(0.52, 0.76, 0.84, 0.88), ink)])
    write_icon(misc + "edit.png", 64,
               [(segment(0.22, 0.78, 0.78, 0.22, 0.14), ink),
                (triangle(0.1, 0.9, 0.14, 0.7, 0.3, 0.86), ink)])
    write_icon(misc + "cut_one.png", 64,
               [(rect(0.08, 0.44, 0.92, 0.56), ink), (rect(0.46, 0.1, 0.54, 0.9), None),
                (ring(0.5, 0.2, 0.1, 0.05), ink)])
    write_icon(misc + "cut_all.png", 64,
               [(rect(0.08, 0.2, 0.92, 0.3), ink), (rect(0.08, 0.45, 0.92, 0.55), ink),
                (rect(0.08, 0.7, 0.92, 0.8), ink), (rect(0.46, 0.1, 0.54, 0.9), None)])
    write_icon(misc + "delete.png", 64,
               [(segment(0.2, 0.2, 0.8, 0.8, 0.14), ink), (segment(0.2, 0.8, 0.8, 0.2, 0.14), ink)])


# Widget kit, second share: the delegate's check images and the calendar's small arrows.
def write_kit_table_icons():
    ink = INK
    misc = "icons/default/misc/"
    write_icon(misc + "checkbox_partial_checked.png", 64,
               [(rounded_rect(0.08, 0.08, 0.92, 0.92, 0.14), ink),
                (rounded_rect(0.16, 0.16, 0.84, 0.84, 0.08), None),
                (rect(0.28, 0.44, 0.72, 0.56), ink)])
    write_icon(misc + "checkmark.png", 64,
               [(polyline([(0.16, 0.5), (0.4, 0.74), (0.84, 0.28)], 0.14), ink)])
    write_icon(misc + "questionmark.png", 64,
               [(arc(0.5, 0.34, 0.2, 0.1, 180, 360), ink), (arc(0.5, 0.34, 0.2, 0.1, 0, 90), ink),
                (rect(0.45, 0.52, 0.55, 0.68), ink),
                (circle(0.5, 0.82, 0.07), ink)])
    arrows = "icons/light/arrows/"
    write_icon(arrows + "left_small.png", 16,
               [(polyline([(0.65, 0.2), (0.35, 0.5), (0.65, 0.8)], 0.16), ink)])
    write_icon(arrows + "right_small.png", 16,
               [(polyline([(0.35, 0.2), (0.65, 0.5), (0.35, 0.8)], 0.16), ink)])


# Main window's tool strip: calendar, clock, log, and the three window buttons.
def write_toolstrip_icons():
    ink = INK
    misc = "icons/default/misc/"
    write_icon(misc + "tear_of_calendar.png", 32,
               [(rounded_rect(0.1, 0.16, 0.9, 0.92, 0.08), ink), (rect(0.18, 0.36, 0.82, 0.84), None),
                (rect(0.28, 0.06, 0.36, 0.26), ink), (rect(0.64, 0.06, 0.72, 0.26), ink)] +
               [(rect(x, y, x + 0.12, y + 0.1), ink) for x in (0.26, 0.44, 0.62) for y in (0.46, 0.64)])
    write_icon(misc + "clock.png", 32,
               [(ring(0.5, 0.5, 0.42, 0.09), ink), (segment(0.5, 0.5, 0.5, 0.24, 0.08), ink),
                (segment(0.5, 0.5, 0.7, 0.6, 0.08), ink)])
    write_icon(misc + "dossier.png", 32,
               [(rounded_rect(0.14, 0.08, 0.86, 0.92, 0.06), ink), (rect(0.22, 0.16, 0.78, 0.84), None)] +
               [(rect(0.3, y, 0.7, y + 0.07), ink) for y in (0.28, 0.44, 0.6)])
    write_icon(misc + "collapse.png", 32,
               [(rounded_rect(0.1, 0.3, 0.7, 0.9, 0.04), ink), (rect(0.18, 0.38, 0.62, 0.82), None),
                (polyline([(0.3, 0.1), (0.9, 0.1), (0.9, 0.7)], 0.08), ink)])
    write_icon(misc + "close.png", 32,
               [(segment(0.2, 0.2, 0.8, 0.8, 0.12), ink), (segment(0.8, 0.2, 0.2, 0.8, 0.12), ink)])
    write_icon(misc + "fit_to_width.png", 32,
               [(triangle(0.06, 0.5, 0.3, 0.26, 0.3, 0.74), ink), (triangle(0.94, 0.5, 0.7, 0.26, 0.7, 0.74), ink),
                (rect(0.26, 0.44, 0.74, 0.56), ink)])


# Plot screens: the mapping plot's tool buttons and filter check boxes and the advice plot's
# two rating buttons, single-coloured like the kit's. They are shown at 26 and 28 pixels, so
# strokes stay at least a tenth of the side wide.
def magnifier():
    return [(ring(0.42, 0.42, 0.33, 0.1), INK), (segment(0.66, 0.66, 0.88, 0.88, 0.16), INK)]


def write_plotscreen_icons():
    ink = INK
    misc = "icons/default/misc/"
    # Select: a dashed selection frame.
    write_icon(misc + "rectangle_outlined.png", 64,
               [(rect(0.08, 0.14, 0.92, 0.86), ink), (rect(0.18, 0.24, 0.82, 0.76), None)] +
               [(rect(x, 0.0, x + 0.1, 1.0), None) for x in (0.3, 0.6)] +
               [(rect(0.0, 0.4, 1.0, 0.6), None)])
    write_icon(misc + "zoom_in.png", 64,
               magnifier() + [(rect(0.27, 0.37, 0.57, 0.47), ink), (rect(0.37, 0.27, 0.47, 0.57), ink)])
    write_icon(misc + "zoom_out.png", 64, magnifier() + [(rect(0.27, 0.37, 0.57, 0.47), ink)])
    # Manual analysis: a density map, the cells the fuller the more events they hold.
    levels = ((1, 2, 0), (2, 3, 2), (0, 2, 1))
    cells = []
    for row, line in enumerate(levels):
        for column, level in enumerate(line):
            cx, cy = 0.19 + 0.31 * column, 0.19 + 0.31 * row
            half = (0.05, 0.08, 0.105, 0.13)[level]
            cells.append((rect(cx - half, cy - half, cx + half, cy + half), ink))
    write_icon(misc + "heatmap.png", 64, cells)
    # Advanced: three sliders.
    sliders = []
    for y, knob in ((0.2, 0.68), (0.5, 0.32), (0.8, 0.56)):
        sliders += [(rect(0.06, y - 0.04, 0.94, y + 0.04), ink), (circle(knob, y, 0.19), None),
                    (circle(knob, y, 0.12), ink)]
    write_icon(misc + "advanced.png", 64, sliders)
    # Move to end: an arrow against a bar.
    write_icon(misc + "end.png", 64,
               [(rect(0.06, 0.42, 0.5, 0.58), ink), (triangle(0.46, 0.18, 0.46, 0.82, 0.78, 0.5), ink),
                (rect(0.82, 0.12, 0.94, 0.88), ink)])
    # Not localized: a map pin with a cross beside it.
    write_icon(misc + "marker_no.png", 64,
               [(circle(0.36, 0.32, 0.27), ink), (triangle(0.14, 0.47, 0.58, 0.47, 0.36, 0.92), ink),
                (circle(0.36, 0.32, 0.11), None),
                (segment(0.66, 0.62, 0.9, 0.86, 0.11), ink), (segment(0.9, 0.62, 0.66, 0.86, 0.11), ink)])
    # Sensitivity: the target of the start menu's sensitivity check.
    write_icon(misc + "sens_check.png", 64,
               [(ring(0.5, 0.5, 0.45, 0.11), ink), (ring(0.5, 0.5, 0.26, 0.1), ink),
                (circle(0.5, 0.5, 0.09), ink)])
    # Automatic rating: a light bulb, bolder than the exit dialog's.
    write_icon(misc + "idea.png", 64,
               [(circle(0.5, 0.4, 0.3), ink), (circle(0.5, 0.4, 0.2), None),
                (rect(0.36, 0.6, 0.64, 0.68), ink), (rect(0.36, 0.72, 0.64, 0.8), ink),
                (rect(0.42, 0.84, 0.58, 0.92), ink),
                (polyline([(0.42, 0.54), (0.5, 0.4), (0.58, 0.54)], 0.08), ink)])
    hands = "icons/default/hands/"
    # Manual rating: a finger touching, with the touch's ripple.
    write_icon(hands + "touchable.png", 64,
               [(segment(0.44, 0.36, 0.44, 0.66, 0.17), ink),
                (rounded_rect(0.35, 0.56, 0.84, 0.96, 0.12), ink),
                (segment(0.35, 0.72, 0.2, 0.6, 0.13), ink),
                (segment(0.55, 0.6, 0.55, 0.7, 0.04), None), (segment(0.69, 0.6, 0.69, 0.7, 0.04), None),
                (arc(0.44, 0.32, 0.2, 0.08, 200, 340), ink)])
    # Unknown events: the thumb held sideways, between the thumbs up and down.
    up = thumb(True)
    write_icon(hands + "so_so.png", 100,
               [(lambda x, y, f=f: f(1 - y, 1 - x), COLORS["yellow"]) for f, _ in up])


# Sensitivity check: the lock of the read-only level and the filter settings' toggle.
def write_sensitivity_icons():
    ink = INK
    misc = "icons/default/misc/"
    write_icon(misc + "lock.png", 64,
               [(arc(0.5, 0.4, 0.2, 0.11, 180, 360), ink), (rect(0.245, 0.38, 0.355, 0.5), ink),
                (rect(0.645, 0.38, 0.755, 0.5), ink),
                (rounded_rect(0.18, 0.46, 0.82, 0.92, 0.07), ink),
                (circle(0.5, 0.63, 0.07), None), (rect(0.47, 0.63, 0.53, 0.8), None)])
    write_icon(misc + "filter_settings.png", 64,
               [(triangle(0.04, 0.1, 0.76, 0.1, 0.4, 0.5), ink), (rect(0.04, 0.08, 0.76, 0.16), ink),
                (rect(0.33, 0.4, 0.47, 0.86), ink)] +
               [(rect(0.58, y - 0.035, 0.96, y + 0.035), ink) for y in (0.6, 0.76, 0.92)])



# Settings pages: the filter fields' symbols, the threshold rows' edit marker and the buttons of
# the threshold and routine pages.
def write_settings_icons():
    ink = INK
    misc = "icons/default/misc/"
    bell = [(0.08 + 0.84 * i / 40, 0.62 - 0.46 * math.exp(-((i - 20) / 7.0) ** 2)) for i in range(41)]
    # Filter width: a pass band with a double arrow across it.
    write_icon(misc + "filter_width.png", 64,
               [(polyline(bell, 0.08), ink), (rect(0.22, 0.8, 0.78, 0.88), ink),
                (triangle(0.06, 0.84, 0.26, 0.7, 0.26, 0.98), ink),
                (triangle(0.94, 0.84, 0.74, 0.7, 0.74, 0.98), ink)])
    # Filter weight: a weight with its handle.
    write_icon(misc + "filter_weight.png", 64,
               [(ring(0.5, 0.24, 0.14, 0.08), ink),
                (lambda x, y: 0.38 <= y <= 0.92 and abs(x - 0.5) <= 0.22 + 0.2 * (y - 0.38) / 0.54, ink)])
    # Filter gain: an amplifier with its input and output.
    write_icon(misc + "filter_gain.png", 64,
               [(triangle(0.24, 0.12, 0.24, 0.88, 0.82, 0.5), ink),
                (triangle(0.34, 0.3, 0.34, 0.7, 0.64, 0.5), None),
                (rect(0.04, 0.46, 0.24, 0.54), ink), (rect(0.82, 0.46, 0.96, 0.54), ink)])
    # The edit marker's pressed look: the pencil on a filled tile.
    write_icon(misc + "edit_hover.png", 64,
               [(rounded_rect(0.02, 0.02, 0.98, 0.98, 0.14), ink),
                (segment(0.26, 0.74, 0.74, 0.26, 0.13), None),
                (triangle(0.14, 0.86, 0.18, 0.68, 0.32, 0.82), None)])
    tray = [(rect(0.1, 0.62, 0.18, 0.92), ink), (rect(0.82, 0.62, 0.9, 0.92), ink),
            (rect(0.1, 0.84, 0.9, 0.92), ink)]
    write_icon(misc + "import.png", 64,
               tray + [(rect(0.44, 0.06, 0.56, 0.5), ink), (triangle(0.26, 0.44, 0.74, 0.44, 0.5, 0.74), ink)])
    write_icon(misc + "export.png", 64,
               tray + [(rect(0.44, 0.32, 0.56, 0.76), ink), (triangle(0.26, 0.36, 0.74, 0.36, 0.5, 0.06), ink)])
    write_icon(misc + "copy.png", 64,
               [(rounded_rect(0.08, 0.06, 0.62, 0.7, 0.05), ink), (rect(0.16, 0.14, 0.54, 0.62), None),
                (rounded_rect(0.36, 0.3, 0.92, 0.94, 0.05), ink), (rect(0.44, 0.38, 0.84, 0.86), ink),
                (rect(0.44, 0.38, 0.84, 0.86), None)])
    # Device list: an HV source (a lightning bolt in a box) and a PD device (a stethoscope).
    write_icon(misc + "electro_devices.png", 64,
               [(rounded_rect(0.08, 0.08, 0.92, 0.92, 0.1), ink), (rounded_rect(0.15, 0.15, 0.85, 0.85, 0.06), None),
                (polyline([(0.6, 0.2), (0.36, 0.52), (0.62, 0.5), (0.4, 0.82)], 0.09), ink)])
    write_icon(misc + "stethoscope.png", 64,
               [(arc(0.36, 0.3, 0.2, 0.07, 0, 180), ink), (rect(0.13, 0.08, 0.2, 0.32), ink),
                (rect(0.52, 0.08, 0.59, 0.32), ink),
                (polyline([(0.36, 0.5), (0.36, 0.7), (0.5, 0.84), (0.68, 0.8), (0.74, 0.62)], 0.07), ink),
                (ring(0.76, 0.5, 0.12, 0.06), ink)])
    # Undo: an arrow turning back to the left.
    write_icon("icons/default/arrows/undo.png", 64,
               [(arc(0.56, 0.58, 0.3, 0.11, 180, 360), ink), (rect(0.75, 0.58, 0.86, 0.84), ink),
                (triangle(0.06, 0.56, 0.42, 0.56, 0.24, 0.86), ink)])


def write_wavora_icon():
    """The VLF sine source plugin's device icon: a sine of very low frequency on a dark tile."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugins", "devices",
                        "wavora", "resources", "Wavora.png")
    wave = [(0.12 + 0.76 * i / 80.0, 0.5 - 0.22 * math.sin(2 * math.pi * i / 80.0))
            for i in range(81)]
    write_png(path, 64, 64,
              render(64, [(rounded_rect(0.04, 0.04, 0.96, 0.96, 0.16), (28, 52, 96)),
                          (segment(0.1, 0.5, 0.9, 0.5, 0.02), COLORS["gray"]),
                          (polyline(wave, 0.07), (245, 170, 30))]))


def write_verrun_icon():
    """The test-van plugin's device icon: a van with a high-voltage bolt on a dark tile."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugins", "devices",
                        "verrunjson", "resources", "Verrun.png")
    body = (235, 235, 235)
    dark = (28, 52, 96)
    write_png(path, 64, 64,
              render(64, [(rounded_rect(0.04, 0.04, 0.96, 0.96, 0.16), dark),
                          (rounded_rect(0.1, 0.3, 0.68, 0.72, 0.05), body),
                          (rounded_rect(0.64, 0.42, 0.9, 0.72, 0.06), body),
                          (rect(0.7, 0.46, 0.84, 0.56), dark),
                          (circle(0.27, 0.74, 0.09), COLORS["dark"]),
                          (circle(0.74, 0.74, 0.09), COLORS["dark"]),
                          (circle(0.27, 0.74, 0.04), COLORS["gray"]),
                          (circle(0.74, 0.74, 0.04), COLORS["gray"]),
                          (triangle(0.42, 0.34, 0.28, 0.54, 0.4, 0.54), (245, 170, 30)),
                          (triangle(0.36, 0.5, 0.46, 0.5, 0.32, 0.7), (245, 170, 30))]))


def write_dampex_icon():
    """The damped-AC source plugin's device icon: a damped oscillation after a charge ramp."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugins", "devices",
                        "branteldampex", "resources", "Dampex.png")
    ramp = [(0.12 + 0.2 * i / 20.0, 0.5 - 0.3 * i / 20.0) for i in range(21)]
    wave = [(0.32 + 0.56 * i / 80.0,
             0.5 - 0.3 * math.exp(-3.0 * i / 80.0) * math.cos(2 * math.pi * 4 * i / 80.0))
            for i in range(1, 81)]
    write_png(path, 64, 64,
              render(64, [(rounded_rect(0.04, 0.04, 0.96, 0.96, 0.16), (28, 52, 96)),
                          (segment(0.1, 0.5, 0.9, 0.5, 0.02), COLORS["gray"]),
                          (polyline(ramp + wave, 0.07), (245, 170, 30))]))


def write_hvsource_icons():
    """The HV control panel's state pictures (a resource of the HV source framework) and the
    not-connected picture of the main program."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugins", "common",
                        "hvsource", "resources", "128x128")
    skin = (236, 188, 150)
    dark = COLORS["dark"]

    def picture(name, layers):
        write_png(os.path.join(root, name), 128, 128, render(128, layers))

    # HV requested: a hand pressing a green button.
    picture("hvon.png",
            [(circle(0.5, 0.72, 0.26), dark), (circle(0.5, 0.72, 0.22), COLORS["green"]),
             (rounded_rect(0.42, 0.2, 0.58, 0.62, 0.08), dark),
             (rounded_rect(0.445, 0.225, 0.555, 0.6, 0.055), skin),
             (rounded_rect(0.28, 0.04, 0.76, 0.34, 0.1), dark),
             (rounded_rect(0.305, 0.065, 0.735, 0.315, 0.08), skin)])
    # HV on: the high-voltage warning triangle with its flash.
    flash = [(0.56, 0.3), (0.42, 0.6), (0.54, 0.6), (0.44, 0.84)]
    picture("warning.png",
            [(triangle(0.5, 0.05, 0.02, 0.92, 0.98, 0.92), dark),
             (triangle(0.5, 0.15, 0.1, 0.87, 0.9, 0.87), COLORS["yellow"]),
             (polyline(flash, 0.07), dark), (triangle(0.36, 0.76, 0.5, 0.76, 0.42, 0.9), dark)])
    # Emergency stop: a red mushroom button on its yellow ring.
    picture("notaus.png",
            [(circle(0.5, 0.5, 0.47), dark), (circle(0.5, 0.5, 0.44), COLORS["yellow"]),
             (circle(0.5, 0.5, 0.3), dark), (circle(0.5, 0.5, 0.27), COLORS["red"]),
             (circle(0.42, 0.42, 0.08), (240, 110, 110))])
    # Interlock: a key.
    picture("interlock.png",
            [(circle(0.27, 0.5, 0.2), dark), (circle(0.27, 0.5, 0.08), None),
             (rect(0.42, 0.45, 0.94, 0.55), dark), (rect(0.78, 0.55, 0.85, 0.72), dark),
             (rect(0.64, 0.55, 0.71, 0.66), dark)])
    # Not connected: a plug and a socket apart, crossed out.
    write_icon("icons/default/misc/disconnected-64.png", 64,
               [(rounded_rect(0.04, 0.36, 0.36, 0.64, 0.05), dark), (rect(0.36, 0.4, 0.5, 0.45), dark),
                (rect(0.36, 0.55, 0.5, 0.6), dark), (rounded_rect(0.62, 0.34, 0.96, 0.66, 0.05), dark),
                (segment(0.24, 0.84, 0.76, 0.16, 0.08), COLORS["red"])])


def star(x, y, cx, cy, r):
    """A five-pointed star around (cx, cy) in a square frame."""
    angle = math.atan2(y - cy, x - cx) + math.pi / 2
    d = math.hypot(x - cx, y - cy)
    sector = (angle % (2 * math.pi / 5)) - math.pi / 5
    inner = r * 0.382
    # Between a point and the next notch the edge is taken as straight in polar form.
    return d <= inner + (r - inner) * (1 - abs(sector) / (math.pi / 5))


def stripes(colours, vertical=False):
    """Equal bands across the flag, top to bottom (left to right when vertical)."""
    n = len(colours)
    layers = []
    for i, c in enumerate(colours):
        a, b = i / n, (i + 1) / n
        layers.append((rect(a, 0, b, 1) if vertical else rect(0, a, 1, b), c))
    return layers


def nordic_cross(field, cross, inner=None):
    """A cross shifted towards the hoist; on a 46 x 34 flag: bar 6 px (3 px inside)."""
    layers = [(rect(0, 0, 1, 1), field), (rect(0.28, 0, 0.41, 1), cross), (rect(0, 0.41, 1, 0.59), cross)]
    if inner:
        layers += [(rect(0.315, 0, 0.375, 1), inner), (rect(0, 0.455, 1, 0.545), inner)]
    return layers


def write_flag_icons():
    # The language list shows the flag of a locale's country part (de_DE: "de.png"), 23 x 17
    # pixels, drawn at twice that for sharp scaling.
    rgb = {
        "black": (0, 0, 0), "red": (206, 17, 38), "gold": (255, 206, 0), "white": (255, 255, 255),
        "blue": (0, 57, 166), "navy": (1, 33, 105), "green": (0, 146, 70), "sky": (0, 106, 167),
        "yellow": (254, 204, 0), "orange": (255, 136, 62), "lightblue": (0, 87, 184),
    }
    c = rgb
    flags = {
        "de": stripes([c["black"], c["red"], c["gold"]]),
        "at": stripes([c["red"], c["white"], c["red"]]),
        "fr": stripes([c["blue"], c["white"], c["red"]], vertical=True),
        "it": stripes([c["green"], c["white"], c["red"]], vertical=True),
        "nl": stripes([(174, 28, 40), c["white"], (33, 70, 139)]),
        "ru": stripes([c["white"], c["blue"], c["red"]]),
        "pl": stripes([c["white"], (220, 20, 60)]),
        "ua": stripes([c["lightblue"], c["yellow"]]),
        "hu": stripes([(205, 42, 62), c["white"], (67, 111, 77)]),
        "ro": stripes([(0, 43, 127), (252, 209, 22), (206, 17, 38)], vertical=True),
        "bg": stripes([c["white"], (0, 150, 110), (214, 38, 18)]),
        "be": stripes([c["black"], (253, 218, 36), (239, 51, 64)], vertical=True),
        "ie": stripes([(22, 155, 98), c["white"], c["orange"]], vertical=True),
        "lt": stripes([(253, 185, 19), (0, 106, 68), (193, 39, 45)]),
        "ee": stripes([(0, 114, 206), c["black"], c["white"]]),
        "es": [(rect(0, 0, 1, 1), (170, 21, 27)), (rect(0, 0.25, 1, 0.75), (241, 191, 0))],
        "se": nordic_cross(c["sky"], c["yellow"]),
        "fi": nordic_cross(c["white"], (0, 47, 108)),
        "dk": nordic_cross((200, 16, 46), c["white"]),
        "no": nordic_cross((186, 12, 47), c["white"], c["navy"]),
        "ch": [(rect(0, 0, 1, 1), (218, 41, 28)), (rect(0.43, 0.2, 0.57, 0.8), c["white"]),
               (rect(0.3, 0.41, 0.7, 0.59), c["white"])],
        "cz": [(rect(0, 0, 1, 0.5), c["white"]), (rect(0, 0.5, 1, 1), (215, 20, 26)),
               (triangle(0, 0, 0, 1, 0.5, 0.5), (17, 69, 126))],
        "jp": [(rect(0, 0, 1, 1), c["white"]), (lambda x, y: math.hypot((x - 0.5) * 46, (y - 0.5) * 34) <= 10,
                                                  (188, 0, 45))],
        "gb": [(rect(0, 0, 1, 1), c["navy"]),
               (segment(0, 0, 1, 1, 0.2), c["white"]), (segment(0, 1, 1, 0, 0.2), c["white"]),
               (segment(0, 0, 1, 1, 0.07), (200, 16, 46)), (segment(0, 1, 1, 0, 0.07), (200, 16, 46)),
               (rect(0.4, 0, 0.6, 1), c["white"]), (rect(0, 0.36, 1, 0.64), c["white"]),
               (rect(0.45, 0, 0.55, 1), (200, 16, 46)), (rect(0, 0.42, 1, 0.58), (200, 16, 46))],
        "us": [(lambda x, y: int(y * 13) % 2 == 0, (178, 34, 52)),
               (lambda x, y: int(y * 13) % 2 == 1, c["white"]),
               (rect(0, 0, 0.4, 7 / 13), (60, 59, 110))],
        "cn": [(rect(0, 0, 1, 1), (238, 28, 37)),
               (lambda x, y: star(x * 46 / 34, y, 0.2 * 46 / 34, 0.25, 0.15), (255, 255, 0))],
    }
    for code, layers in flags.items():
        write_png(os.path.join(ROOT, "icons/flags/%s.png" % code), 46, 34,
                  render(46, [(rect(0, 0, 1, 1), (255, 255, 255))] + layers, height=34))


def write_icon(rel, size, layers):
    write_png(os.path.join(ROOT, rel), size, size, render(size, layers))


def main():
    big = "icons/100x100/"
    write_icon(big + "question-100.png", 100, question())
    write_icon(big + "happy-100.png", 100, face(COLORS["green"], "happy"))
    write_icon(big + "neutral-100.png", 100, face(COLORS["yellow"], "neutral"))
    write_icon(big + "sad-100.png", 100, face(COLORS["red"], "sad"))
    write_icon(big + "neutral-colorblind-100.png", 100, face(COLORS["cyan"], "neutral"))
    write_icon(big + "sad-colorblind-100.png", 100, face(COLORS["blue"], "sad"))
    write_icon(big + "traffic-light-none-100.png", 100, traffic_light(None))
    for i, name in ((0, "red"), (1, "yellow"), (2, "green")):
        write_icon(big + "traffic-light-%s-100.png" % name, 100, traffic_light((i, name)))
    write_icon(big + "traffic-light-cyan-100.png", 100, traffic_light((1, "cyan")))
    write_icon(big + "traffic-light-blue-100.png", 100, traffic_light((0, "blue")))
    for name in ("gray", "green", "yellow", "red", "cyan", "blue"):
        write_icon(big + "circle-%s-100.png" % name, 100,
                   [(circle(0.5, 0.5, 0.45), COLORS[name]), (ring(0.5, 0.5, 0.45, 0.03), COLORS["dark"])])
    for name in ("white", "green", "yellow", "orange", "red"):
        write_icon(big + "rhombus-100-%s.png" % name, 100,
                   [(rhombus(0.5, 0.5, 0.46), COLORS["dark"]), (rhombus(0.5, 0.5, 0.42), COLORS[name])])
    hands = "icons/default/hands/"
    write_icon(hands + "thumbs_up.png", 100, thumb(True))
    write_icon(hands + "thumbs_down.png", 100, thumb(False))
    write_icon(hands + "so_so.png.png", 100, so_so())

    write_kit_icons()
    write_kit_table_icons()
    write_shell_icons()
    write_filedialog_icons()
    write_cablemanager_icons()
    write_toolstrip_icons()
    write_segment_icons()
    write_plotscreen_icons()
    write_sensitivity_icons()
    write_settings_icons()
    write_hvsource_icons()
    write_wavora_icon()
    write_verrun_icon()
    write_dampex_icon()
    write_flag_icons()

    # Logo: a rounded bar crossed by a test-voltage sine that carries one discharge pulse.
    wave = []
    for i in range(121):
        t = i / 120.0
        y = 0.45 - 0.055 * math.sin(2 * math.pi * 2 * t)
        if 0.60 <= t <= 0.66:
            y -= 0.075 * math.sin(math.pi * (t - 0.60) / 0.06) * (1 if i % 2 else -0.6)
        wave.append((0.08 + 0.84 * t, y))
    write_png(os.path.join(ROOT, "images/brantel_logo.png"), 200, 60,
              render(200, [(rounded_rect(0.01, 0.305, 0.99, 0.595, 0.06), COLORS["blue"]),
                           (polyline(wave, 0.018), COLORS["white"])], samples=3)[60:120])


if __name__ == "__main__":
    main()
