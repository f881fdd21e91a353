#!/usr/bin/env python3
"""Draws musters' icon, a shield with a sergeant's chevrons, and writes it
as a Windows .ico: 16, 32 and 48 pixels as bitmaps, 256 as PNG.

    python3 windows/make_icon.py OUTPUT.ico

At 16 pixels the shield is drawn pixel by pixel (PIXELS_16), as small icons
are: a frame one pixel wide and two chevrons on whole pixels, with no
blurred edge. The larger sizes are drawn from shapes, each pixel the average
of 8 x 8 samples (4 x 4 at 256): three chevrons on a field whose frame is
the shield's outline moved inwards by the same width all round, the
chevrons cut where the frame begins. The same script always writes the same
bytes."""
import math
import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)

BORDER = (0x1E, 0x24, 0x10)  # dark olive
FIELD = (0x55, 0x6B, 0x2F)  # olive drab
CHEVRON = (0xE8, 0xB8, 0x30)  # gold

# B frame, F field, G chevron, . clear.
PIXELS_16 = (
    "................",
    ".BBBBBBBBBBBBBB.",
    ".BFFFFFFFFFFFFB.",
    ".BFFFFFGGFFFFFB.",
    ".BFFFFGGGGFFFFB.",
    ".BFFFGGFFGGFFFB.",
    ".BFFGGFFFFGGFFB.",
    ".BFFGFFGGFFGFFB.",
    ".BFFFFGGGGFFFFB.",
    ".BFFFGGFFGGFFFB.",
    "..BFGGFFFFGGFB..",
    "...BGFFFFFFGB...",
    "....BFFFFFFB....",
    ".....BFFFFB.....",
    "......BFFB......",
    ".......BB.......",
)
COLOURS_16 = {"B": BORDER, "F": FIELD, "G": CHEVRON}


def bezier(start, control, end, steps=48):
    """The points of a quadratic curve, the start left out."""
    points = []
    for i in range(1, steps + 1):
        t = i / steps
        points.append(tuple((1 - t) ** 2 * s + 2 * (1 - t) * t * c + t * t * e
                            for s, c, e in zip(start, control, end)))
    return points


def shield(left, top, right, shoulder, tip):
    """A shield in a square of side 1, clockwise: a straight top, straight
    sides down to `shoulder`, then two curves that meet at the tip."""
    middle = (left + right) / 2
    points = [(left, top), (right, top), (right, shoulder)]
    points += bezier((right, shoulder), (right, shoulder + (tip - shoulder) * 0.75), (middle, tip))
    points += bezier((middle, tip), (left, shoulder + (tip - shoulder) * 0.75), (left, shoulder))
    return points


def inset(polygon, width):
    """A convex polygon (clockwise, y down) with every side moved inwards by
    `width`: where the moved lines of two neighbouring sides cross."""
    lines = []
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        length = math.hypot(x2 - x1, y2 - y1)
        # Inwards is to the right of the way round, with y pointing down.
        nx, ny = -(y2 - y1) / length, (x2 - x1) / length
        lines.append(((x1 + nx * width, y1 + ny * width), (x2 - x1, y2 - y1)))
    points = []
    for (p, d), (q, e) in zip(lines[-1:] + lines[:-1], lines):
        cross = d[0] * e[1] - d[1] * e[0]
        if abs(cross) < 1e-12:
            points.append(q)
            continue
        t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / cross
        points.append((p[0] + t * d[0], p[1] + t * d[1]))
    return points


def chevron(apex, spread, drop, thickness):
    """An upward chevron whose point is at height `apex`."""
    return [(0.5, apex), (0.5 + spread, apex + drop), (0.5 + spread, apex + drop + thickness),
            (0.5, apex + thickness), (0.5 - spread, apex + drop + thickness),
            (0.5 - spread, apex + drop)]


OUTER = shield(0.09, 0.06, 0.91, 0.50, 0.96)
INNER = inset(OUTER, 0.07)
CHEVRONS = [chevron(0.22 + k * 0.19, 0.27, 0.17, 0.10) for k in range(3)]


def spans(polygon, y, width):
    """The samples of a row (of `width`, at height y) inside the polygon, by
    the even-odd rule, as ranges of their indices."""
    crossings = sorted(x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                       for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1])
                       if (y1 > y) != (y2 > y))
    # Sample i stands at (i + 0.5) / width.
    def index(x):
        return min(width, max(0, math.ceil(x * width - 0.5)))
    return [range(index(a), index(b)) for a, b in zip(crossings[::2], crossings[1::2])]


def sample_row(y, width):
    """The colour of each sample of a row, None outside the shield: the
    frame, and inside it the field with the chevrons on it."""
    row = [None] * width
    for span in spans(OUTER, y, width):
        row[span.start:span.stop] = [BORDER] * len(span)
    field = [False] * width
    for span in spans(INNER, y, width):
        row[span.start:span.stop] = [FIELD] * len(span)
        field[span.start:span.stop] = [True] * len(span)
    for shape in CHEVRONS:
        for span in spans(shape, y, width):
            for i in span:
                if field[i]:
                    row[i] = CHEVRON
    return row


def draw(size):
    """Rows of (red, green, blue, alpha) from the top, not premultiplied."""
    if size == 16:
        return [[COLOURS_16[c] + (255,) if c in COLOURS_16 else (0, 0, 0, 0) for c in line]
                for line in PIXELS_16]
    samples = 8 if size <= 48 else 4
    width = size * samples
    rows = []
    for py in range(size):
        lines = [sample_row((py * samples + sy + 0.5) / width, width) for sy in range(samples)]
        row = []
        for px in range(size):
            block = [colour for line in lines
                     for colour in line[px * samples:(px + 1) * samples] if colour is not None]
            if not block:
                row.append((0, 0, 0, 0))
                continue
            row.append(tuple(round(sum(c[k] for c in block) / len(block)) for k in range(3)) +
                       (round(255 * len(block) / samples ** 2),))
        rows.append(row)
    return rows


def bitmap(rows):
    """An icon image as Windows keeps one: a header, the colours bottom row
    first (blue, green, red, alpha), and the 1-bit mask of what is clear."""
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colours + bytes(mask)


def png(rows):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    height = len(rows)
    width = len(rows[0])
    raw = b''.join(b'\0' + b''.join(bytes(pixel) for pixel in row) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def icon():
    images = [png(draw(size)) if size >= 256 else bitmap(draw(size)) for size in SIZES]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    for size, image in zip(SIZES, images):
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + b''.join(images)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_icon.py OUTPUT.ico')
    with open(sys.argv[1], 'wb') as out:
        out.write(icon())
