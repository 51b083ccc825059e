#!/usr/bin/env python3
"""Draws the icons and slider images of Glintrow Studio into resources/images/img/, and the pictures of the QML
configuration panel (card pictures, block buttons) into resources/qml/qml/.

Standard library only (zlib + struct PNG writer). Shapes are drawn on a 4x supersampled RGBA canvas and
box-filtered down, which gives clean anti-aliased edges without any imaging library.

    python3 scripts/make-images.py            # writes resources/images/img/*.png and resources/qml/qml/...
    python3 scripts/make-images.py OUT_DIR    # writes the icons to OUT_DIR, the panel's pictures to OUT_DIR/qml
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling factor

# 5x7 bitmap font: seven rows of five columns per glyph ('#' = ink).
_GLYPHS = {
    'A': [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'B': ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    'D': ["###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "],
    'G': [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    'I': [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'M': ["#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"],
    'N': ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    'S': [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'U': ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'W': ["#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "],
    'X': ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    '1': ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    '6': ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    '8': [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    '?': [" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    'Z': ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    'Q': [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    '0': [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    '2': [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    '5': ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    ' ': ["     "] * 7,
}
FONT = {k: "".join(rows) for k, rows in _GLYPHS.items()}
assert all(len(v) == 35 for v in FONT.values())


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.px = [list(bg) for _ in range(self.W * self.H)]

    # --- low level (supersampled coordinates) ---
    def _blend(self, i, c):
        r, g, b, a = c
        if a >= 255:
            self.px[i] = [r, g, b, 255]
            return
        d = self.px[i]
        fa = a / 255.0
        da = d[3] / 255.0
        oa = fa + da * (1 - fa)
        if oa <= 0:
            return
        for k, s in enumerate((r, g, b)):
            d[k] = (s * fa + d[k] * da * (1 - fa)) / oa
        d[3] = oa * 255

    def _span(self, y, x0, x1, c):
        if y < 0 or y >= self.H:
            return
        x0 = max(0, x0)
        x1 = min(self.W, x1)
        base = y * self.W
        for x in range(x0, x1):
            self._blend(base + x, c)

    # --- drawing in output pixel coordinates (floats allowed) ---
    def rect(self, x, y, w, h, c):
        y0, y1 = int(round(y * SS)), int(round((y + h) * SS))
        x0, x1 = int(round(x * SS)), int(round((x + w) * SS))
        for yy in range(y0, y1):
            self._span(yy, x0, x1, c)

    def polygon(self, pts, c):
        P = [(x * SS, y * SS) for x, y in pts]
        ys = [p[1] for p in P]
        for yy in range(max(0, int(min(ys))), min(self.H, int(math.ceil(max(ys))) + 1)):
            yc = yy + 0.5
            xs = []
            for i in range(len(P)):
                (xa, ya), (xb, yb) = P[i], P[(i + 1) % len(P)]
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self._span(yy, int(round(xs[i])), int(round(xs[i + 1])), c)

    def ellipse(self, cx, cy, rx, ry, c):
        CX, CY, RX, RY = cx * SS, cy * SS, rx * SS, ry * SS
        for yy in range(max(0, int(CY - RY)), min(self.H, int(CY + RY) + 1)):
            t = (yy + 0.5 - CY) / RY
            if abs(t) > 1:
                continue
            dx = RX * math.sqrt(1 - t * t)
            self._span(yy, int(round(CX - dx)), int(round(CX + dx)), c)

    def line(self, x0, y0, x1, y1, width, c):
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy) or 1.0
        ox, oy = -dy / n * width / 2, dx / n * width / 2
        self.polygon([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)], c)

    def rounded(self, x, y, w, h, r, c):
        self.rect(x + r, y, w - 2 * r, h, c)
        self.rect(x, y + r, r, h - 2 * r, c)
        self.rect(x + w - r, y + r, r, h - 2 * r, c)
        for cx, cy in ((x + r, y + r), (x + w - r, y + r), (x + r, y + h - r), (x + w - r, y + h - r)):
            self.ellipse(cx, cy, r, r, c)

    def text(self, s, x, y, scale, c, spacing=1):
        for ch in s:
            g = FONT.get(ch.upper(), FONT['?'])
            for row in range(7):
                for col in range(5):
                    if g[row * 5 + col] == '#':
                        self.rect(x + col * scale, y + row * scale, scale, scale, c)
            x += (5 + spacing) * scale

    @staticmethod
    def text_width(s, scale, spacing=1):
        return len(s) * (5 + spacing) * scale - spacing * scale

    # --- output ---
    def png(self):
        rows = []
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(SS):
                    base = (y * SS + sy) * self.W + x * SS
                    for sx in range(SS):
                        p = self.px[base + sx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                n = SS * SS
                a = acc[3] / n
                if acc[3] > 0:
                    rgb = [min(255, int(round(acc[k] / acc[3]))) for k in range(3)]
                else:
                    rgb = [0, 0, 0]
                row += bytes(rgb + [min(255, int(round(a)))])
            rows.append(bytes(row))
        raw = b"".join(rows)

        def chunk(tag, data):
            return (struct.pack(">I", len(data)) + tag + data +
                    struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
        ihdr = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def wheel(v):
    """The cards' colour wheel for a colour channel value (full dimmer), as the operator sees it."""
    if v == 253:
        return (255, 255, 255)
    if v == 254:
        return (255, 128, 24)
    if v < 42:
        return (255, (6 * v) % 256, 0)
    if v < 84:
        return ((6 * (84 - v)) % 256, 255, 0)
    if v < 126:
        return (0, 255, (6 * v + 8) % 256)
    if v < 168:
        return (0, (6 * (168 - v)) % 256, 255)
    if v < 210:
        return ((6 * v + 16) % 256, 0, 255)
    if v <= 252:
        return (255, 0, ((6 * (252 - v)) % 256) & 0xFE)
    return (255, 0, 238)


# ---------------------------------------------------------------- icons
WHITE = (255, 255, 255, 255)
DARK = (40, 44, 52, 255)
GREEN = (40, 160, 70, 255)
RED = (210, 40, 40, 255)
BLUE = (40, 110, 200, 255)
GREY = (120, 124, 130, 255)
YELLOW = (250, 200, 40, 255)


def badge(label, fill, crossed=False, w=60, h=30):
    c = Canvas(w, h)
    c.rounded(1, 1, w - 2, h - 2, 6, DARK)
    c.rounded(3, 3, w - 6, h - 6, 5, fill)
    tw = Canvas.text_width(label, 3)
    c.text(label, (w - tw) / 2, (h - 21) / 2, 3, WHITE)
    if crossed:
        c.line(6, h - 5, w - 6, 5, 3.5, (255, 255, 255, 230))
        c.line(6, h - 5, w - 6, 5, 2, (120, 0, 0, 255))
    return c


def icon_save():
    c = Canvas(32, 32)
    c.rounded(3, 3, 26, 26, 3, BLUE)
    c.rect(9, 3, 14, 10, (230, 235, 240, 255))
    c.rect(18, 5, 3, 6, BLUE)
    c.rounded(7, 17, 18, 10, 1.5, WHITE)
    c.rect(10, 20, 12, 1.5, GREY)
    c.rect(10, 23, 12, 1.5, GREY)
    return c


def icon_simul():
    c = Canvas(32, 32)
    c.rounded(2, 5, 28, 22, 3, DARK)
    for i in range(6):
        for j in range(4):
            col = wheel((i * 6 + j * 40) % 252)
            c.ellipse(6.5 + i * 3.8, 10 + j * 4.2, 1.5, 1.5, col + (255,))
    return c


def icon_help():
    c = Canvas(32, 32)
    c.ellipse(16, 16, 14, 14, BLUE)
    c.text("?", 16 - 7.5, 16 - 10.5, 3, WHITE)
    return c


def icon_copy(label):
    c = Canvas(32, 32)
    c.rounded(9, 2, 20, 22, 2, GREY)
    c.rounded(10.5, 3.5, 17, 19, 1.5, WHITE)
    c.rounded(3, 8, 20, 22, 2, DARK)
    c.rounded(4.5, 9.5, 17, 19, 1.5, (230, 240, 255, 255))
    scale = min(2.4, 15.0 / Canvas.text_width(label, 1))
    tw = Canvas.text_width(label, scale)
    c.text(label, 13 - tw / 2, 19 - 3.5 * scale, scale, BLUE)
    return c


def icon_paste():
    c = Canvas(32, 32)
    c.rounded(5, 5, 22, 25, 2, (150, 100, 50, 255))
    c.rounded(8, 9, 16, 18, 1.5, WHITE)
    c.rounded(11, 2, 10, 6, 1.5, GREY)
    for k in range(4):
        c.rect(10, 12 + k * 3.5, 12, 1.5, BLUE)
    return c


def icon_play():
    c = Canvas(32, 32)
    c.ellipse(16, 16, 14, 14, GREEN)
    c.polygon([(12, 8.5), (24, 16), (12, 23.5)], WHITE)
    return c


def icon_stop():
    c = Canvas(32, 32)
    c.ellipse(16, 16, 14, 14, RED)
    c.rounded(10, 10, 12, 12, 1.5, WHITE)
    return c


def icon_arrow(up):
    c = Canvas(24, 24)
    if up:
        c.polygon([(12, 3), (21, 13), (15, 13), (15, 21), (9, 21), (9, 13), (3, 13)], BLUE)
    else:
        c.polygon([(12, 21), (21, 11), (15, 11), (15, 3), (9, 3), (9, 11), (3, 11)], BLUE)
    return c


def logo():
    w, h = 649, 49
    c = Canvas(w, h)
    for x in range(w):
        t = x / (w - 1)
        col = (int(18 + 20 * t), int(22 + 16 * t), int(34 + 30 * t), 255)
        c.rect(x, 0, 1, h, col)
    # a row of LEDs running round the colour wheel
    for i in range(40):
        col = wheel(int(i * 252 / 39))
        c.ellipse(372 + i * 6.6, 24.5, 2.3, 2.3, col + (255,))
        c.ellipse(372 + i * 6.6, 24.5, 3.6, 3.6, col + (70,))
    c.text("GLINTROW", 16, 8, 4.5, WHITE, spacing=1)
    c.text("STUDIO", 16 + Canvas.text_width("GLINTROW", 4.5) + 14, 17, 3, (250, 200, 90, 255))
    return c


def icon_app():
    """The program's icon on the desktop: the simulation's star of LED lines, round the colour wheel."""
    n = 256
    c = Canvas(n, n)
    c.rounded(8, 8, n - 16, n - 16, 40, DARK)
    cx = cy = n / 2
    lines, leds = 12, 6
    for i in range(lines):
        theta = -math.pi / 2 + i * 2 * math.pi / lines
        col = wheel(int(i * 252 / lines))
        for j in range(leds):
            r = 30 + j * 16
            x, y = cx + r * math.cos(theta), cy + r * math.sin(theta)
            c.ellipse(x, y, 9, 9, col + (70,))
            c.ellipse(x, y, 5.5, 5.5, col + (255,))
    c.ellipse(cx, cy, 12, 12, WHITE)
    return c


# ---------------------------------------------------------------- slider images (19 x 256, value 0 at the bottom)
SW, SH = 19, 256


def slider(fn):
    """fn(value 0..255) -> RGBA of the track at that value."""
    c = Canvas(SW, SH)
    for v in range(256):
        c.rect(0, SH - 1 - v, SW, 1, fn(v))
    c.rect(0, 0, 1, SH, (0, 0, 0, 160))
    c.rect(SW - 1, 0, 1, SH, (0, 0, 0, 160))
    return c


def ramp(col, v):
    return tuple(int(k * v / 255) for k in col) + (255,)


def slider_col(black_top=False):
    def f(v):
        if v == 255 and black_top:
            return (0, 0, 0, 255)
        return wheel(v) + (255,)
    c = slider(f)
    # 253 and 254 are the programmable colours: mark them
    c.rect(0, SH - 1 - 254, SW, 2, (0, 0, 0, 200))
    return c


def pot_dimmer():
    def f(v):
        if v <= 100:                       # full brightness at 0, black at 100
            g = int(255 * (100 - v) / 100)
            return (g, g, g, 255)
        if v <= 200:                       # transparency of the effect over the background
            g = int(80 + 100 * (200 - v) / 100)
            return (g, int(g * 0.8), 40, 255)
        return (255, 255, 255, 255) if (v // 6) % 2 else (30, 30, 30, 255)   # strobe
    return slider(f)


def pot_dimmer2():
    return slider(lambda v: ramp((255, 255, 255), v))


def pot_speed():
    c = slider(lambda v: (40, 44, 52, 255))
    # 0..127: one direction, faster upwards; 128..255: other direction, slower upwards
    c.polygon([(2, SH - 2), (17, SH - 2), (9.5, SH - 127)], (90, 200, 110, 255))
    c.polygon([(9.5, SH - 129), (2, SH - 254), (17, SH - 254)], (90, 150, 230, 255))
    c.rect(0, SH - 128.5, SW, 1, WHITE)
    return c


def pot_taille():
    c = slider(lambda v: (40, 44, 52, 255))
    c.polygon([(9.5, SH - 2), (17, SH - 254), (2, SH - 254)], (230, 170, 60, 255))
    return c


def pot_espace():
    c = slider(lambda v: (40, 44, 52, 255))
    y, gap = SH - 4, 3.0
    while y > 6:
        c.rect(4, y - 3, 11, 3, (230, 170, 60, 255))
        y -= 3 + gap
        gap *= 1.25
    return c


def slider_range(lo, hi, col):
    return slider(lambda v: col if lo <= v <= hi else (70, 74, 80, 255))


def slider_ends():
    def f(v):
        if v == 0 or v < 4:
            return RED
        if v > 251:
            return GREEN
        return (70, 74, 80, 255)
    return slider(f)


def slider_fade():
    return slider(lambda v: (int(40 + 160 * v / 255), int(60 + 120 * v / 255), 200, 255) if v else RED)


IMAGES = {
    "glintrow.png": logo,
    "glintrow-studio.png": icon_app,
    "noDMX.png": lambda: badge("DMX", RED, crossed=True),
    "DMXout.png": lambda: badge("DMX", GREEN),
    "USB.png": lambda: badge("USB", BLUE),
    "save.png": icon_save,
    "simulOn.png": icon_simul,
    "help.png": icon_help,
    "copy8.png": lambda: icon_copy("8"),
    "copy16.png": lambda: icon_copy("16"),
    "paste.png": icon_paste,
    "playerPlay.png": icon_play,
    "playerStop.png": icon_stop,
    "up.png": lambda: icon_arrow(True),
    "down.png": lambda: icon_arrow(False),
    "sliderCol.png": lambda: slider_col(False),
    "sliderColBlack.png": lambda: slider_col(True),
    "potDimmer.png": pot_dimmer,
    "potDimmer2.png": pot_dimmer2,
    "potSpeed.png": pot_speed,
    "potTaille.png": pot_taille,
    "potEspace.png": pot_espace,
    "sliderDimmR.png": lambda: slider(lambda v: ramp((255, 0, 0), v)),
    "sliderDimmV.png": lambda: slider(lambda v: ramp((0, 255, 0), v)),
    "sliderDimmB.png": lambda: slider(lambda v: ramp((0, 0, 255), v)),
    "slider_128_255.png": lambda: slider_range(128, 255, GREEN),
    "slider_255.png": lambda: slider_range(255, 255, GREEN),
    "slider_0_255.png": slider_ends,
    "sliderFade.png": slider_fade,
}


# ---------------------------------------------------------------- QML configuration panel
BOARD = (22, 104, 62, 255)
BOARD_EDGE = (12, 70, 40, 255)
COPPER = (214, 170, 80, 255)
CHIP = (28, 28, 32, 255)
HOLE = (190, 196, 200, 255)


def terminal_block(c, x, y, w, h, fill):
    c.rounded(x, y, w, h, 1.5, fill)
    c.ellipse(x + w / 2, y + h * 0.35, w * 0.28, w * 0.28, (230, 230, 230, 255))
    c.rect(x + w / 2 - 0.6, y + h * 0.35 - w * 0.22, 1.2, w * 0.44, (90, 90, 90, 255))
    c.rect(x + 1.5, y + h * 0.72, w - 3, h * 0.18, (0, 0, 0, 120))


def card_picture(label, outputs, fill, leds=False, usb=False, xlr=False, w=190, h=80):
    """A controller card seen from above: board, mounting holes, processor, output terminals along the bottom."""
    c = Canvas(w, h)
    c.rounded(1, 1, w - 2, h - 2, 6, BOARD_EDGE)
    c.rounded(2.5, 2.5, w - 5, h - 5, 5, BOARD)
    for hx, hy in ((8, 8), (w - 8, 8), (8, h - 8), (w - 8, h - 8)):
        c.ellipse(hx, hy, 3.2, 3.2, HOLE)
        c.ellipse(hx, hy, 1.6, 1.6, BOARD_EDGE)
    # copper tracks from the processor to the outputs
    left, right = 22, w - 22
    pitch = (right - left) / outputs
    for i in range(outputs):
        x = left + pitch * (i + 0.5)
        c.line(w / 2, 34, x, h - 20, 1.0, COPPER)
    # processor
    c.rounded(w / 2 - 15, 20, 30, 22, 2, CHIP)
    for k in range(6):
        c.rect(w / 2 - 13 + k * 5, 17.5, 2, 2.5, HOLE)
        c.rect(w / 2 - 13 + k * 5, 42, 2, 2.5, HOLE)
    c.ellipse(w / 2 - 10, 25, 1.5, 1.5, (80, 80, 90, 255))
    # outputs
    for i in range(outputs):
        x = left + pitch * i + 1
        terminal_block(c, x, h - 19, pitch - 2, 13, fill)
    if leds:
        for i in range(10):
            col = wheel(int(i * 252 / 9))
            c.ellipse(w / 2 + 24 + i * 5.2, 13, 1.9, 1.9, col + (255,))
    if usb:
        c.rounded(2, 24, 16, 14, 1.5, (170, 176, 184, 255))
        c.rect(5, 28.5, 10, 5, (60, 64, 70, 255))
    if xlr:
        c.ellipse(16, 31, 11, 11, (150, 156, 164, 255))
        c.ellipse(16, 31, 8.5, 8.5, (50, 54, 60, 255))
        for px, py in ((12.5, 29), (19.5, 29), (16, 34.5)):
            c.ellipse(px, py, 1.5, 1.5, HOLE)
    tw = Canvas.text_width(label, 2)
    c.text(label, w - 24 - tw, 23, 2, WHITE)
    return c


def card_unknown(w=190, h=80):
    """No model yet: the outline of a card."""
    c = Canvas(w, h)
    c.rounded(1, 1, w - 2, h - 2, 6, (90, 96, 104, 255))
    c.rounded(3, 3, w - 6, h - 6, 5, (168, 174, 182, 255))
    for hx, hy in ((9, 9), (w - 9, 9), (9, h - 9), (w - 9, h - 9)):
        c.ellipse(hx, hy, 3, 3, (120, 126, 134, 255))
    c.text("?", w / 2 - 7.5, h / 2 - 10.5, 3, WHITE)
    return c


def button_delete():
    c = Canvas(32, 32)
    c.ellipse(16, 16, 14.5, 14.5, (120, 20, 20, 255))
    c.ellipse(16, 16, 13, 13, RED)
    c.line(10, 10, 22, 22, 3.5, WHITE)
    c.line(22, 10, 10, 22, 3.5, WHITE)
    return c


def button_right():
    c = Canvas(32, 32)
    c.ellipse(16, 16, 14.5, 14.5, (20, 100, 40, 255))
    c.ellipse(16, 16, 13, 13, GREEN)
    c.polygon([(8, 13), (16, 13), (16, 8), (25, 16), (16, 24), (16, 19), (8, 19)], WHITE)
    return c


# Paths relative to the panel's folder resources/qml/qml/.
PANEL_IMAGES = {
    "img/800-dmx.png": lambda: card_picture("DMX", 8, (40, 90, 200, 255), xlr=True),
    "img/800-led.png": lambda: card_picture("LED", 8, (40, 160, 70, 255), leds=True),
    "img/250-2.png": lambda: card_picture("250", 8, (220, 120, 30, 255), leds=True, usb=True),
    "ambrel1.png": card_unknown,
    "delete.png": button_delete,
    "right.png": button_right,
}


def write_all(images, out):
    for name, make in sorted(images.items()):
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = make().png()
        with open(path, "wb") as f:
            f.write(data)
        print("wrote", name)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 1:
        out = sys.argv[1]
        panel = os.path.join(out, "qml")
    else:
        out = os.path.join(here, "..", "resources", "images", "img")
        panel = os.path.join(here, "..", "resources", "qml", "qml")
    os.makedirs(out, exist_ok=True)
    write_all(IMAGES, out)
    write_all(PANEL_IMAGES, panel)


if __name__ == "__main__":
    main()
