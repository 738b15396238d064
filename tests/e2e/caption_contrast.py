"""How readable the unfolded keyboard is over a background: for every key the WCAG contrast ratio
between its caption and the face around it, and the share of the keyboard's pixels that are
bright, both read off real screenshots. The end-to-end tests check the looks' goals with it and
scripts/measure-wine reports the same figures.

How a key is measured. Only the key's inner rectangle counts (3 pixels in from each side, past
its 2-pixel edges and the pressed caption's 1-pixel shift). Which of its pixels are caption and
which are face is decided once per look, on the screenshot over plain white, where the two lie
far apart in every look: the inner pixels fall into two clusters (2-means in RGB, started from
the darkest and the brightest pixel); the smaller cluster is the caption. Each pixel is placed
on the line from the face's centre (0) to the caption's (1): up to 0.25 it is face, from 0.75 on
caption, and the anti-aliased pixels in between count for neither. Those two pixel sets are then
read on the screenshot over each background: the medians of their relative luminances give the
caption's and the face's luminance, and the ratio is (lighter + 0.05) / (darker + 0.05). So a
street or a label of the map under a see-through face is part of the face around the caption,
as the eye meets it; the medians keep a few odd pixels from moving the figure.

The bright share: the keyboard's whole rectangle over black, the fraction of its pixels whose
relative luminance is above 0.5.
"""

import statistics

import harness as h

BACKGROUNDS = ("white", "black", "grey", "map")
LOOKS = ("standard", "night", "sunlight")
INSET = 3
CAPTION_CORE, FACE_CORE = 0.75, 0.25


def _linear(v):
    c = v / 255
    return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4


_LINEAR = [_linear(v) for v in range(256)]


def luminance(rgb):
    """WCAG 2 relative luminance of an sRGB colour."""
    r, g, b = rgb
    return 0.2126 * _LINEAR[r] + 0.7152 * _LINEAR[g] + 0.0722 * _LINEAR[b]


def contrast(l1, l2):
    hi, lo = max(l1, l2), min(l1, l2)
    return (hi + 0.05) / (lo + 0.05)


def _inner(key):
    return [(x, y) for y in range(key.top + INSET, key.bottom - INSET)
            for x in range(key.left + INSET, key.right - INSET)]


def _dist2(a, b):
    return sum((p - q) ** 2 for p, q in zip(a, b))


def _mean(colours):
    n = len(colours)
    return tuple(sum(c[i] for c in colours) / n for i in range(3))


def caption_mask(img, key):
    """(caption points, face points) of a key on a screenshot where caption and face differ
    clearly; None for a key without a caption there (the space bar)."""
    points = _inner(key)
    colours = [img.pixel(x, y) for x, y in points]
    a = min(colours, key=luminance)
    b = max(colours, key=luminance)
    if _dist2(a, b) < 30 ** 2:
        return None  # one colour throughout: nothing written on it
    for _ in range(10):
        near_a = [c for c in colours if _dist2(c, a) <= _dist2(c, b)]
        near_b = [c for c in colours if _dist2(c, a) > _dist2(c, b)]
        if not near_a or not near_b:
            return None
        a, b = _mean(near_a), _mean(near_b)
    caption, face = (a, b) if len(near_a) < len(near_b) else (b, a)
    axis = tuple(c - f for c, f in zip(caption, face))
    span = sum(v * v for v in axis)
    caption_points, face_points = [], []
    for p, c in zip(points, colours):
        t = sum((v - f) * d for v, f, d in zip(c, face, axis)) / span
        if t >= CAPTION_CORE:
            caption_points.append(p)
        elif t <= FACE_CORE:
            face_points.append(p)
    if len(caption_points) < 3:
        return None
    return caption_points, face_points


def caption_masks(img, keys):
    masks = {}
    for k in keys:
        m = caption_mask(img, k)
        if m is not None:
            masks[k.name] = m
    return masks


def key_contrasts(img, masks):
    """Caption-to-face contrast of every key of masks, by name."""
    out = {}
    for name, (caption_points, face_points) in masks.items():
        cap = statistics.median(luminance(img.pixel(x, y)) for x, y in caption_points)
        face = statistics.median(luminance(img.pixel(x, y)) for x, y in face_points)
        out[name] = contrast(cap, face)
    return out


def bright_share(img, left, top, width, height, threshold=0.5):
    bright = sum(1 for y in range(top, top + height) for x in range(left, left + width)
                 if luminance(img.pixel(x, y)) > threshold)
    return bright / (width * height)


def summary(contrasts):
    worst = min(contrasts, key=contrasts.get)
    return {"min": contrasts[worst], "median": statistics.median(contrasts.values()), "worst": worst,
            "count": len(contrasts)}


def region(img, rect):
    """The pixels of (left, top, right, bottom), row by row, for comparing two screenshots."""
    left, top, right, bottom = rect
    w = img.width * 3
    return b"".join(img.data[y * w + left * 3:y * w + right * 3] for y in range(top, bottom))


def settled(desktop, path, rect, timeout=10):
    """A screenshot once two in a row agree inside rect: the last repaint is on the screen."""
    shots = []

    def same():
        shots.append(desktop.grab(path))
        return len(shots) > 1 and region(shots[-1], rect) == region(shots[-2], rect)
    h.wait_for(same, timeout, interval=0.1, message=f"the screen never stopped changing inside {rect}")
    return shots[-1]


def show_background(run, background):
    """Has the stand-in paint background and waits for it to be painted."""
    before = len(run.log.records("painted", "sub", background))
    run.command(f"background {background}")
    run.log.wait("painted", "sub", background, count=before + 1, timeout=5)


def measure(run, g, pictures=None):
    """The figures of the look of an unfolded run, over every background: per background the
    contrast of every key and their summary, and over black the bright share. With pictures,
    a function of the background's name giving a path, each screenshot is kept there."""
    left, top, right, bottom = run.rect()
    shots = {}
    for background in ("white",) + tuple(b for b in BACKGROUNDS if b != "white"):
        show_background(run, background)
        path = pictures(background) if pictures else run.dir / f"look-{background}.png"
        shots[background] = settled(run.desktop, path, (left, top, right, bottom))
    keys = g.visible_keys()
    masks = caption_masks(shots["white"], keys)
    figures = {}
    for background, img in shots.items():
        per_key = key_contrasts(img, masks)
        figures[background] = {"keys": per_key, **summary(per_key)}
    kx, ky = g.keyboard
    figures["black"]["bright_share"] = bright_share(shots["black"], kx, ky, *g.keyboard_size)
    return figures


def table(figures_by_look):
    """Lines of a table: per look and background the minimum and median contrast over keys,
    and the bright share over black."""
    lines = [f"{'look':<10} {'background':<11} {'min':>7} {'median':>7}  {'worst key':<10} bright share"]
    for look, figures in figures_by_look.items():
        for background in BACKGROUNDS:
            f = figures[background]
            share = f"{100 * f['bright_share']:.1f} %" if "bright_share" in f else ""
            lines.append(f"{look:<10} {background:<11} {f['min']:>6.2f}:1 {f['median']:>6.2f}:1  "
                         f"{f['worst']:<10} {share}")
    return lines
