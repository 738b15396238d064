"""velto.exe under a window manager: openbox on the module's display, and the windows of velto
and of the stand-in handed to it by Wine (Managed=Y for copies of both programs). A window
manager may take any move as the window's new state: a fold done in steps could leave a strip
of the unfolded height behind.
"""

import unittest

import harness as h

import velto_run
from velto_run import TITLE, start_module_desktop, stop_module_desktop

FOLDED = (2, 2, 36, 36)
UNFOLDED_CLIENT = (795, 445)
WM = {}


def setUpModule():
    desktop = start_module_desktop(__name__)
    h.watchdog(60)
    try:
        WM["process"] = desktop.start_window_manager()
        WM["velto"] = desktop.managed_copy(h.find_exe("velto.exe"), desktop.root / "managed")
        WM["standin"] = desktop.managed_copy(h.find_exe("standin.exe"), desktop.root / "managed")
    finally:
        h.watchdog(0)


def tearDownModule():
    desktop = velto_run.MODULE_DESKTOPS.get(__name__)
    if desktop and "process" in WM:
        desktop.stop_window_manager(WM.pop("process"))
    stop_module_desktop(__name__)


class ManagedTest(velto_run.VeltoTestCase):
    FOLDS = 20
    TIME_LIMIT = 30 + 4 * FOLDS

    def test_every_fold_ends_folded(self):
        run = velto_run.Run(self, exe=WM["velto"], standin=WM["standin"])
        run.log.wait("msg", "sub", "keyup", timeout=10)
        run.wait_overlay(rect=FOLDED)
        run.wait_ball()
        ball = (2 + 1 + 15, 2 + 1 + 15)
        for fold in range(self.FOLDS):
            with self.subTest(fold=fold):
                self.desktop.click(*ball)
                run.wait_overlay(client=UNFOLDED_CLIENT)
                self.desktop.click(*ball)
                run.wait_overlay(rect=FOLDED, client=(32, 32))
                self.assertEqual(self.desktop.x_size(TITLE), (34, 34), "X's view")
        self.assertIsNone(run.proc.poll())


if __name__ == "__main__":
    unittest.main()
