"""Our simulated desktop's settings reader against Windows' own profile API under Wine, over
settings files that are hard to read right. wctl's "ini" asks GetPrivateProfileStringA with
the 2048-byte buffer the overlay reads with; tests/tools/profile_probe asks sim's reader with
the same cut. Both print "len=N value=<hex>", so the two answers compare byte for byte.

profile_probe is a native program of the Linux build: $VELTO_PROFILE_PROBE, or
build/linux/tests/tools/profile_probe (build/asan/... next).
"""

import os
import subprocess
import unittest
from pathlib import Path

import harness as h
from velto_run import start_module_desktop, stop_module_desktop

# The keys the overlay reads that matter most, with its defaults, and one that no file holds.
KEYS = [("Path", "D:\\Garmin\\GarminMobilePC"), ("Command", "Que.exe"), ("Window top", "0"),
        ("Remove welcome screen", "1")]

LONG = b"x" * 100_000

CASES = [  # name, file bytes (None: no file at all)
    ("no file", None),
    ("empty file", b""),
    ("CR LF", b"[GARMIN]\r\nPath=C:\\Nav\r\nCommand=Que.exe\r\nWindow top=10\r\n"),
    ("LF", b"[GARMIN]\nPath=C:\\Nav\nCommand=Que.exe\nWindow top=10\n"),
    ("CR", b"[GARMIN]\rPath=C:\\Nav\rCommand=Que.exe\rWindow top=10\r"),
    ("CR CR LF and blank lines", b"\r\n\r\n[GARMIN]\r\r\nPath=a\r\r\n\n\nCommand=b\n\r"),
    ("no line end at the end", b"[GARMIN]\nCommand=x\nPath=C:\\Nav"),
    ("blanks and tabs around names and values",
     b"  [ GARMIN ]  \n \t Path \t = \t C:\\a b \t \nCommand=   \n\tWindow top\t=\t 7\t\n"),
    ("blanks inside a name", b"[GARMIN]\nWindow  top=1\nWindow\ttop=2\n"),
    ("quotes", b"[GARMIN]\nPath=\"C:\\x y\"\nCommand='q.exe'\nWindow top=\" 5 \"\n"),
    ("quotes that do not pair", b"[GARMIN]\nPath=\"abc'\nCommand=\"\nWindow top='\n"),
    ("quotes within quotes", b"[GARMIN]\nPath=\"'a'\"\nCommand=\"\"\nWindow top= \"\"a\"\" \n"),
    ("case of section and keys", b"[garmin]\nPATH=a\ncOmMaNd=b\nWINDOW TOP=3\n"),
    ("duplicate sections", b"[GARMIN]\nPath=1\n[Other]\nCommand=x\n[garmin]\nCommand=2\nPath=3\n"),
    ("duplicate keys",
     b"[GARMIN]\nPath=1\nPATH=2\nCommand=\nCommand=x\nWindow top=5\nwindow top=6\n"),
    ("keys before any section", b"Path=outside\n[GARMIN]\nCommand=in\n"),
    ("a section whose name only begins the same", b"[GARMINX]\nPath=a\n[GARMIN]\nCommand=b\n"),
    ("UTF-8 byte-order mark", b"\xef\xbb\xbf[GARMIN]\nPath=a\nCommand=b\n"),
    ("UTF-8 byte-order mark and a non-ASCII value",
     b"\xef\xbb\xbf[GARMIN]\nPath=C:\\Karten\\Stra\xc3\x9fe\nCommand=caf\xc3\xa9.exe\n"),
    ("bytes above 127 without a byte-order mark", b"[GARMIN]\nPath=C:\\Stra\xdfe\x80\x81\xff\n"),
    ("UTF-16 with its byte-order mark", "\ufeff[GARMIN]\r\nPath=C:\\Nav\r\nWindow top=4\r\n"
     .encode("utf-16-le")),
    ("comments", b"; comment\n[GARMIN]\n;Path=commented\nPath=real ; not a comment\n"
                 b"# Command=hash\nCommand=c # not\n"),
    ("equals signs in values", b"[GARMIN]\nPath=a=b=c\nCommand==x\nWindow top= = \n"),
    ("a line of 100,000 characters", b"[GARMIN]\nPath=" + LONG + b"\nCommand=after\n"),
    ("a key of 100,000 characters", b"[GARMIN]\n" + LONG + b"=1\nPath=p\n"),
    ("a quoted value longer than the buffer",
     b"[GARMIN]\nPath=\"" + b"y" * 3000 + b"\"\nCommand=\"" + b"z" * 2046 + b"\"\n"),
    ("NUL bytes", b"[GARMIN]\nPath=a\x00b\nCom\x00mand=x\nCommand=c\nWindow top=1\x002\n"),
    ("a NUL byte in a section name", b"[GAR\x00MIN]\nPath=a\n[GARMIN]\nPath=b\nCommand=c\n"),
    ("0x and $ numbers", b"[GARMIN]\nWindow top=0x10\nPath=$FF\nCommand=-0X7fffffff\n"),
    ("numbers past 32 bits", b"[GARMIN]\nWindow top=4294967296\nPath=99999999999999999999\n"
                             b"Command=-2147483649\n"),
    ("keys without an equals sign", b"[GARMIN]\nPath\nCommand\t\nWindow top=1\n"),
    ("a section header without its bracket", b"[GARMIN\nPath=x\nCommand=y\n"),
    ("a section header with two closing brackets", b"[GARMIN]]\nPath=x\n"),
    ("text after the closing bracket", b"[GARMIN] ; the navigation\nPath=x\n"),
    ("an empty section name", b"[]\nPath=x\n[GARMIN]\nCommand=y\n"),
    ("vertical tab, form feed and Ctrl-Z around values",
     b"[GARMIN]\nPath=\x0bx\x0c\nCommand=y\x1a\nWindow top=\xa0 3\xa0\n"),
]

DESKTOP = None
PROBE = None


def find_probe():
    env = os.environ.get("VELTO_PROFILE_PROBE")
    candidates = [Path(env)] if env else [h.REPO / "build/linux/tests/tools/profile_probe",
                                          h.REPO / "build/asan/tests/tools/profile_probe"]
    return next((p for p in candidates if p.is_file() and os.access(p, os.X_OK)), None)


def setUpModule():
    global DESKTOP, PROBE
    PROBE = find_probe()
    if PROBE is None:
        raise unittest.SkipTest("profile_probe not built (the native build's tests/tools)")
    DESKTOP = start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


def decode(line):
    """The bytes of a "len=N value=<hex>" answer, checked against its length."""
    head, _, value = line.partition(" value=")
    data = bytes.fromhex(value)
    if head != f"len={len(data)}":
        raise AssertionError(f"malformed answer {line!r}")
    return data


def shown(data):
    """An answer for a failure message: short, every byte visible."""
    text = repr(data if len(data) <= 60 else data[:40] + b"..." + data[-10:])
    return f"{text} ({len(data)} bytes)"


class ProfileReaderTest(unittest.TestCase):
    def setUp(self):
        h.watchdog(60)
        self.dir = DESKTOP.work_dir(f"{__name__}-{self._testMethodName}")

    def tearDown(self):
        h.watchdog(0)

    def answers(self, path, keys):
        """{key: (Windows' answer, our reader's answer)} as bytes, for keys [(key, default)] of
        section GARMIN. The Windows side asks for all keys at once."""
        windows = {key: DESKTOP.wctl_start("ini", h.winpath(path), "GARMIN", key, default)
                   for key, default in keys}
        out = {}
        for key, default in keys:
            ours = subprocess.run([str(PROBE), str(path), "GARMIN", key, default],
                                  capture_output=True, text=True, timeout=10, check=True)
            rc, line = windows[key].result()
            self.assertEqual(rc, 0, line)
            out[key] = (decode(line), decode(ours.stdout.strip()))
        return out

    def test_both_readers_read_the_same_file(self):
        # Anchors the comparison: a file that neither found would give two equal defaults.
        path = self.dir / "VELTO.INI"
        path.write_bytes(b"[GARMIN]\r\nPath = C:\\Nav \r\nWindow top=\"12\"\r\n")
        expected = {"Path": b"C:\\Nav", "Window top": b"12", "Command": b"Que.exe"}
        got = self.answers(path, [("Path", "d"), ("Window top", "d"), ("Command", "Que.exe")])
        self.assertEqual(got, {key: (value, value) for key, value in expected.items()})

    def test_our_reader_answers_as_windows_does(self):
        for number, (name, data) in enumerate(CASES):
            with self.subTest(name):
                path = self.dir / f"case{number:02d}.ini"
                if data is not None:
                    path.write_bytes(data)
                differences = [f"{key}: Windows {shown(windows)}, ours {shown(ours)}"
                               for key, (windows, ours) in self.answers(path, KEYS).items()
                               if windows != ours]
                if differences:
                    self.fail("\n".join([f"file {shown(data or b'')}", *differences]))


if __name__ == "__main__":
    unittest.main()
