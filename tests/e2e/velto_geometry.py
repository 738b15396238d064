"""Where the overlay puts the keys of its keyboard, worked out from the layout rules
independently of the program, so that the end-to-end tests can tap and inspect real pixels.

Only the plain typewriter layout (no function row) is needed: that is the one the overlay
shows. All rectangles are (left, top, width, height) in the keyboard's client coordinates
unless a function says otherwise.
"""

from dataclasses import dataclass
from fractions import Fraction

# Unshifted captions of the four character rows, column 1 first; keys are named by them.
ROWS = {2: "`1234567890-=", 3: "QWERTYUIOP[]\\", 4: "ASDFGHJKL;'", 5: "ZXCVBNM,./"}

# Where the overlay puts the keyboard inside its client area when unfolded.
KEYBOARD_ORIGIN = (25, 125)


def trunc_div(a, b):
    """a / b truncated toward zero (Python's // floors, which differs for negative a)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def round_even(x):
    """Nearest integer; an exact half goes to the even neighbour."""
    return round(Fraction(x))  # round() on a Fraction is round-half-even, exactly


@dataclass(frozen=True)
class Key:
    name: str      # "Q", "1", ... for character keys (unshifted caption); "Shift L", "Enter", ...
    row: int       # 2 to 5 for the grid (number row to Z row), 0 for special keys
    col: int
    left: int
    top: int
    width: int
    height: int

    @property
    def right(self):
        return self.left + self.width

    @property
    def bottom(self):
        return self.top + self.height

    def centre(self):
        return (self.left + self.width // 2, self.top + self.height // 2)

    def corner(self, which, inset):
        """A point inset pixels inside one corner: which is "tl", "tr", "bl" or "br"."""
        x = self.left + inset if which[1] == "l" else self.right - 1 - inset
        y = self.top + inset if which[0] == "t" else self.bottom - 1 - inset
        return (x, y)

    def offset(self, dx, dy):
        return Key(self.name, self.row, self.col, self.left + dx, self.top + dy,
                   self.width, self.height)


def alphanumeric_layout(width, height, bevel_inner=False, bevel_outer=False, bevel_width=1,
                        border_width=0):
    """Every key of the typewriter layout (Tab included, even though the overlay hides it),
    keyed by name, for a keyboard control of width by height pixels."""
    m = (bevel_width if bevel_inner else 0) + (bevel_width if bevel_outer else 0)
    b = border_width
    inner_w = width - 2 * m - 2 * b
    inner_h = height - 2 * m - 2 * b
    x0, y0 = b + m, m + b
    h = trunc_div(inner_h, 5)
    u = trunc_div(2 * inner_w, 29)
    y1 = y0
    r = lambda units: round_even(Fraction(units) * u)  # noqa: E731

    keys = {}

    def add(name, row, col, left, top, w):
        keys[name] = Key(name, row, col, left, top, w, h)

    add("Tab", 0, 0, x0, y1 + h, r(1.5))
    add("Caps", 0, 0, x0, y1 + 2 * h, 2 * u)
    add("Shift L", 0, 0, x0, y1 + 3 * h, r(2.5))
    add("Shift R", 0, 0, x0 + r(12.5), y1 + 3 * h, 2 * u)
    add("Enter", 0, 0, x0 + 13 * u, y1 + 2 * h, r(1.5))
    add("Backspace", 0, 0, x0 + 13 * u, y1, r(1.5))
    add("Space", 0, 0, x0 + 3 * u, y1 + 4 * h, r(8.5))
    row_start = {2: x0, 3: x0 + r(1.5), 4: x0 + 2 * u, 5: x0 + r(2.5)}
    for row, captions in ROWS.items():
        for col, caption in enumerate(captions, start=1):
            add(caption, row, col, row_start[row] + (col - 1) * u, y1 + (row - 2) * h, u)
    return keys


class OverlayGeometry:
    """Screen positions on the unfolded overlay over a navigation main window of nav_w by nav_h
    pixels: the overlay window's top-left corner is at (left, top) and one pixel of border lies
    between it and the client area."""

    def __init__(self, left, top, nav_w, nav_h):
        self.client = (left + 1, top + 1)
        self.keyboard_size = (nav_w - 50, nav_h - 200)
        self.client_size = (nav_w - 5, nav_h - 5)
        kx, ky = KEYBOARD_ORIGIN
        self.keyboard = (self.client[0] + kx, self.client[1] + ky)
        self.keys = {name: k.offset(*self.keyboard)
                     for name, k in alphanumeric_layout(*self.keyboard_size).items()}

    def key(self, name):
        return self.keys[name]

    def point(self, cx, cy):
        """The screen point of client point (cx, cy)."""
        return (self.client[0] + cx, self.client[1] + cy)

    def ball_centre(self):
        return self.point(15, 15)

    def visible_keys(self):
        """The keys the overlay shows: every one but Tab."""
        return [k for name, k in self.keys.items() if name != "Tab"]


# The large car sets: the letters of each row by layout group (de, fr, every other), and the
# digit page, all as the keys show them unshifted.
LARGE_LETTERS = {
    "de": ("qwertzuiop", "asdfghjkl", "yxcvbnm"),
    "fr": ("azertyuiop", "qsdfghjklm", "wxcvbn"),
    "other": ("qwertyuiop", "asdfghjkl", "zxcvbnm"),
}
LARGE_DIGITS = ("1234567890", "-/:;()&@\"", "'?!#+=%")


def large_layout(width, height, layout="us", digits=False):
    """Every key of a large page over a width by height keyboard, keyed by caption ("q", "1",
    "123", "ABC", "Shift", "Backspace", "Space", "Enter", ",", "."): four rows of equal height,
    a unit of a tenth of the width, each row centred, a key from x0 to x1 units spanning the
    floors of x0 and x1 tenths of the width."""
    rows = LARGE_DIGITS if digits else LARGE_LETTERS.get(layout, LARGE_LETTERS["other"])
    keys = {}

    def add(name, row, x0, x1):
        # x0 and x1 in half-units, rows 1 to 4
        left, right = width * x0 // 20, width * x1 // 20
        top, bottom = height * (row - 1) // 4, height * row // 4
        keys[name] = Key(name, row, 0, left, top, right - left, bottom - top)

    for r in (1, 2):
        start = 10 - len(rows[r - 1])
        for c, ch in enumerate(rows[r - 1]):
            add(ch, r, start + 2 * c, start + 2 * c + 2)
    start = 10 - (len(rows[2]) + 3)
    if not digits:
        add("Shift", 3, start, start + 3)
    for c, ch in enumerate(rows[2]):
        add(ch, 3, start + 3 + 2 * c, start + 5 + 2 * c)
    end = start + 3 + 2 * len(rows[2])
    add("Backspace", 3, end, end + 3)
    add("ABC" if digits else "123", 4, 0, 3)
    add(",", 4, 3, 5)
    add("Space", 4, 5, 15)
    add(".", 4, 15, 17)
    add("Enter", 4, 17, 20)
    return keys


class LargeGeometry(OverlayGeometry):
    """OverlayGeometry of the large set: the letter page's keys, or with digits the digit page's."""

    def __init__(self, left, top, nav_w, nav_h, layout="us", digits=False):
        super().__init__(left, top, nav_w, nav_h)
        self.keys = {name: k.offset(*self.keyboard)
                     for name, k in large_layout(*self.keyboard_size, layout, digits).items()}

    def visible_keys(self):
        return list(self.keys.values())
