#!/usr/bin/env python3
"""Writes onboarding_sample.pdf: the sticker artwork the onboarding guide opens in Illustrator.

One A4 page of vector paths in DeviceCMYK and text in the standard Helvetica fonts (not
embedded, so Illustrator opens it without a missing-font dialog), PDF 1.4 with one uncompressed
content stream. Run it again after changing the artwork: python3 make_onboarding_sample.py
"""
import math
import os

MM = 72.0 / 25.4
PAGE_W, PAGE_H = 595.276, 841.890
CX = 105.0  # the badge sits on the page's vertical centre line

NAVY = (88, 72, 28, 52)
CREAM = (2, 5, 14, 0)
GOLD = (4, 28, 76, 4)
STAR = (2, 25, 82, 0)
BEAN = (4, 30, 80, 5)
RICH_BLACK = (78, 72, 68, 88)
VERMILION = (0, 78, 82, 4)
NO_INK = (0, 0, 0, 0)

ops = []


def n(v):
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return s if s not in ("-0", "") else "0"


def pt(x_mm, y_mm):
    return f"{n(x_mm * MM)} {n(y_mm * MM)}"


def cmyk(c):
    return " ".join(n(v / 100.0) for v in c)


def fill(c):
    ops.append(f"{cmyk(c)} k")


def stroke(c, width_pt, round_caps=False):
    ops.append(f"{cmyk(c)} K {n(width_pt)} w {1 if round_caps else 0} J")


def shield(width, height, centre_y):
    """The badge outline: pointed base, sides flaring out to a point at each upper corner,
    a domed top edge."""
    bottom = centre_y - height / 2.0

    def p(u, v):  # u across (-0.5..0.5), v up (0..1)
        return pt(CX + u * width, bottom + v * height)

    right = [((0.17, 0.10), (0.40, 0.34), (0.43, 0.70)), ((0.44, 0.75), (0.47, 0.79), (0.50, 0.82))]
    dome = ((0.36, 0.87), (0.20, 1.0), (0.0, 1.0))
    path = [f"{p(0.0, 0.0)} m"]
    for c1, c2, e in right:
        path.append(f"{p(*c1)} {p(*c2)} {p(*e)} c")
    path.append(f"{p(*dome[0])} {p(*dome[1])} {p(*dome[2])} c")
    # Mirror of the dome and the right side, drawn back down to the base.
    path.append(f"{p(-0.20, 1.0)} {p(-0.36, 0.87)} {p(-0.50, 0.82)} c")
    path.append(f"{p(-0.47, 0.79)} {p(-0.44, 0.75)} {p(-0.43, 0.70)} c")
    path.append(f"{p(-0.40, 0.34)} {p(-0.17, 0.10)} {p(0.0, 0.0)} c")
    path.append("h")
    return " ".join(path)


def ellipse(cx, cy, rx, ry, tilt_deg=0.0):
    k = 0.5522847498
    t = math.radians(tilt_deg)

    def p(x, y):
        return pt(cx + x * math.cos(t) - y * math.sin(t), cy + x * math.sin(t) + y * math.cos(t))

    return " ".join([
        f"{p(rx, 0)} m",
        f"{p(rx, k * ry)} {p(k * rx, ry)} {p(0, ry)} c",
        f"{p(-k * rx, ry)} {p(-rx, k * ry)} {p(-rx, 0)} c",
        f"{p(-rx, -k * ry)} {p(-k * rx, -ry)} {p(0, -ry)} c",
        f"{p(k * rx, -ry)} {p(rx, -k * ry)} {p(rx, 0)} c",
        "h",
    ])


def four_point_star(cx, cy, across):
    r, w = across / 2.0, across * 0.14
    pts = [(0, r), (w, w), (r, 0), (w, -w), (0, -r), (-w, -w), (-r, 0), (-w, w)]
    return " ".join([f"{pt(cx + pts[0][0], cy + pts[0][1])} m"] +
                    [f"{pt(cx + x, cy + y)} l" for x, y in pts[1:]] + ["h"])


def banner(width, bottom, top, notch):
    left, right = CX - width / 2.0, CX + width / 2.0
    mid = (bottom + top) / 2.0
    return " ".join([
        f"{pt(left, top)} m", f"{pt(right, top)} l", f"{pt(right - notch, mid)} l",
        f"{pt(right, bottom)} l", f"{pt(left, bottom)} l", f"{pt(left + notch, mid)} l", "h",
    ])


def rounded_rect(left, bottom, width, height, radius):
    k = 0.5522847498 * radius
    r, t = left + width, bottom + height
    return " ".join([
        f"{pt(left + radius, bottom)} m", f"{pt(r - radius, bottom)} l",
        f"{pt(r - radius + k, bottom)} {pt(r, bottom + radius - k)} {pt(r, bottom + radius)} c",
        f"{pt(r, t - radius)} l",
        f"{pt(r, t - radius + k)} {pt(r - radius + k, t)} {pt(r - radius, t)} c",
        f"{pt(left + radius, t)} l",
        f"{pt(left + radius - k, t)} {pt(left, t - radius + k)} {pt(left, t - radius)} c",
        f"{pt(left, bottom + radius)} l",
        f"{pt(left, bottom + radius - k)} {pt(left + radius - k, bottom)} {pt(left + radius, bottom)} c",
        "h",
    ])


def line(x1, y1, x2, y2):
    return f"{pt(x1, y1)} m {pt(x2, y2)} l"


BADGE_CY = 175.0  # crown 211.0 mm, base 139.0 mm
fill(NAVY); ops.append(shield(58.3, 72.0, BADGE_CY) + " f")
fill(CREAM); ops.append(shield(51.9, 65.0, BADGE_CY) + " f")
fill(NAVY); ops.append(shield(49.1, 61.6, BADGE_CY) + " f")
stroke(GOLD, 1.276); ops.append(shield(45.8, 57.6, BADGE_CY) + " S")

fill(STAR)
ops.append(four_point_star(CX, 198.0, 7.2) + " f")
ops.append(ellipse(96.8, 197.6, 0.95, 0.95) + " f")
ops.append(ellipse(113.2, 197.6, 0.95, 0.95) + " f")

stroke(GOLD, 1.134); ops.append(ellipse(CX, 187.2, 6.2, 6.2) + " S")
fill(BEAN); ops.append(ellipse(CX, 187.2, 3.35, 4.15, -28.0) + " f")
stroke(NAVY, 1.559, round_caps=True)
t = math.radians(-28.0)
def rot(x, y):
    return CX + x * math.cos(t) - y * math.sin(t), 187.2 + x * math.sin(t) + y * math.cos(t)
a, c1, c2, b = rot(0.2, -3.2), rot(-1.1, -1.2), rot(1.1, 1.2), rot(-0.2, 3.2)
ops.append(f"{pt(*a)} m {pt(*c1)} {pt(*c2)} {pt(*b)} c S")

fill(RICH_BLACK); ops.append(banner(69.0, 168.8, 179.6, 3.4) + " f")
fill(VERMILION); ops.append(banner(68.0, 169.8, 180.6, 3.4) + " f")
stroke(CREAM, 0.85)
ops.append(line(CX - 29.0, 179.3, CX + 29.0, 179.3) + " S")
ops.append(line(CX - 29.0, 171.1, CX + 29.0, 171.1) + " S")

stroke(GOLD, 0.992)
ops.append(line(88.5, 159.8, 101.0, 159.8) + " S")
ops.append(line(109.0, 159.8, 121.5, 159.8) + " S")
fill(STAR); ops.append(four_point_star(CX, 159.8, 3.6) + " f")

fill(RICH_BLACK); stroke(GOLD, 0.907)
ops.append(rounded_rect(CX - 12.0, 150.6, 24.0, 5.2, 2.5) + " B")


def text(font, size, spacing, colour, x_mm, y_mm, s):
    ops.append(f"BT /{font} {n(size)} Tf {n(spacing)} Tc {cmyk(colour)} k "
               f"1 0 0 1 {pt(x_mm, y_mm)} Tm ({s}) Tj ET")


text("F2", 11.5, 1.2, NO_INK, 85.4, 173.8, "TESK ROASTERY")
text("F2", 13.0, 1.0, CREAM, 88.5, 163.4, "COLD BREW")
text("F1", 6.4, 1.1, STAR, 89.4, 156.6, "CRAFT EDITION 2026")
text("F2", 6.8, 0.8, CREAM, 97.2, 152.3, "NET 250ML")
text("F1", 5.2, 0.7, GOLD, 100.2, 147.0, "EST. 2026")

content = ("\n".join(ops) + "\n").encode("ascii")
box = f"[0 0 {n(PAGE_W)} {n(PAGE_H)}]"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    (f"<< /Type /Page /Parent 2 0 R /MediaBox {box} /TrimBox {box} "
     f"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>").encode("ascii"),
    b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"endstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
    b"<< /Title (TESK Cold Brew Sticker Sample) /Producer (TESK) >>",
]
out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offsets = []
for i, body in enumerate(objects, start=1):
    offsets.append(len(out))
    out += f"{i} 0 obj\n".encode() + body + b"\nendobj\n"
xref = len(out)
out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
for off in offsets:
    out += f"{off:010d} 00000 n \n".encode()
out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R /Info {len(objects)} 0 R >>\n"
        f"startxref\n{xref}\n%%EOF\n").encode()
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "onboarding_sample.pdf"), "wb") as f:
    f.write(out)
