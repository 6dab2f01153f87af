"""Checks a screenshot of the standalone window (a binary PPM on standard input) after the window was
given some size: the editor must fill the window's client area below the title bar (and the muted-input
notice, when shown), and the whole design must show in it, scaled by the smaller of the two ratios and
anchored at the top left.

The editor is found by its background colour, which it paints wherever nothing else is drawn: at its
top-left corner, along its left edge, below the dynamics panel and right of it. The panel's bottom
and right edges are then looked for where the design puts them at that scale.

Usage: window_shape_check.py EXPECT_NOTICE(0|1) < screenshot.ppm; prints what it found, exits 1 on a fault.
"""
import sys

DESIGN_W, DESIGN_H = 1112, 424
BACKGROUND = (0x10, 0x1A, 0x1D)
NOTICE = (250, 250, 210)  # the framework's "Audio input is muted" bar


def read_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("not an 8-bit binary PPM")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos:pos + 3 * w * h]


def main():
    expect_notice = sys.argv[1] == "1"
    w, h, pixels = read_ppm(sys.stdin.buffer.read())

    def px(x, y):
        i = 3 * (y * w + x)
        return tuple(pixels[i:i + 3])

    def is_bg(x, y):
        return px(x, y) == BACKGROUND

    faults = []

    # The editor's visible area: the bounding box of its background colour.
    needle = bytes(BACKGROUND)

    def first_in_row(row):
        i = row.find(needle)
        while i >= 0 and i % 3:
            i = row.find(needle, i + 1)
        return -1 if i < 0 else i // 3

    def last_in_row(row):
        i = row.rfind(needle)
        while i >= 0 and i % 3:
            i = row.rfind(needle, 0, i + 2)
        return -1 if i < 0 else i // 3

    xs, ys = [], []
    for y in range(h):
        row = pixels[3 * y * w:3 * (y + 1) * w]
        first = first_in_row(row)
        if first >= 0:
            ys.append(y)
            xs.extend((first, last_in_row(row)))
    if not ys:
        print("no editor background in the window")
        return 1
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    border = x0
    print("window %dx%d, editor seen at (%d, %d) to (%d, %d)" % (w, h, x0, y0, x1, y1))

    # It fills the client area: the window's frame is as wide on the right and at the bottom as on
    # the left.
    if w - 1 - x1 != border or h - 1 - y1 != border:
        faults.append("the editor does not reach the window's right and bottom edges (frame %d, right gap %d, bottom gap %d)"
                      % (border, w - 1 - x1, h - 1 - y1))

    notice_rows = [y for y in range(y0) if sum(px(x, y) == NOTICE for x in range(border, w - border)) > (w - 2 * border) // 2]
    if expect_notice and not notice_rows:
        faults.append("the muted-input notice is not shown above the editor")
    if not expect_notice and notice_rows:
        faults.append("a muted-input notice is shown above the editor")
    if notice_rows and max(notice_rows) >= y0:
        faults.append("the notice overlaps the editor")

    ew, eh = x1 - x0 + 1, y1 - y0 + 1
    scale = min(ew / DESIGN_W, eh / DESIGN_H)
    print("editor %dx%d, scale %.3f" % (ew, eh, scale))

    # The panel's bottom edge (design y 412) on a column through the transfer display: from the
    # editor's bottom up, background until the panel starts.
    column = x0 + round(744 * scale)
    y = y1
    while y > y0 and is_bg(column, y):
        y -= 1
    expected_bottom = y0 + 412 * scale
    print("panel bottom at row %d, expected %.1f" % (y, expected_bottom))
    if abs(y + 1 - expected_bottom) > 2 + scale:
        faults.append("the panel's bottom edge is at row %d, not at %.1f: cut off or misplaced" % (y, expected_bottom))

    # The panel's right edge (design x 1092) on a row through the output meter, from the editor's
    # right edge leftwards.
    row = y0 + round(300 * scale)
    x = x1
    while x > x0 and is_bg(x, row):
        x -= 1
    expected_right = x0 + 1092 * scale
    print("panel right edge at column %d, expected %.1f" % (x, expected_right))
    if abs(x + 1 - expected_right) > 2 + scale:
        faults.append("the panel's right edge is at column %d, not at %.1f: cut off or misplaced" % (x, expected_right))

    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
