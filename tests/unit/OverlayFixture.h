// Runs the whole overlay program on a simulated desktop, from its real entry point.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/KeyMessages.h"
#include "tests/support/ProgramRun.h"

namespace velto_test {

// The key messages sent to hwnd, lParam checked to be 0.
inline std::vector<std::string> KeysSentTo(const sim::SimDesktop& desk, os::HWND hwnd) {
  std::vector<std::string> out;
  for (const auto& e : desk.MessagesTo(hwnd)) {
    if (e.What != sim::Event::Sent) continue;
    EXPECT_EQ(e.LParam, 0);
    out.push_back(KeyMessage(e.Msg, e.WParam, e.LParam));
  }
  return out;
}

// One run of the program on a desktop of its own, and what a test looks at in it.
class OverlayRun {
 public:
  OverlayRun() { desk.SetCurrentDirectory(dir.Path()); }

  // A VELTO.INI in the working folder with these lines under [GARMIN].
  void Settings(const std::vector<std::string>& lines) { dir.Write("VELTO.INI", GarminIni(lines)); }

  // The navigation program that "Que.exe" starts.
  void RegisterNav(sim::NavProgram program = {}) { desk.RegisterProgram("Que.exe", program); }

  // Runs the program to its end; what a test wants to look at meanwhile it schedules with At.
  int Run() {
    ProgramRun run = RunProgram(desk);
    endTime = desk.Now();
    destroyCount = run.Destroys;
    closingAfterDestroy = run.ClosingInDestroy;
    return run.ExitCode;
  }

  // The overlay's window.
  os::HWND Overlay() const { return desk.OwnWindow("TfrmVelto"); }
  os::RECT OverlayRect() const {
    const sim::Window* w = desk.GetWindow(Overlay());
    return w != nullptr ? w->Rect : os::RECT{};
  }

  // The overlay's client area on the screen, inside its 1-pixel border.
  os::RECT Client() const {
    const sim::Window* w = desk.GetWindow(Overlay());
    return {w->Rect.Left + 1, w->Rect.Top + 1, w->Rect.Right - 1, w->Rect.Bottom - 1};
  }
  // The middle of a control of the overlay, at its place on the screen.
  std::pair<int, int> Middle(const gui::TControl* c) const {
    int x = 0, y = 0;
    c->WindowOrigin(x, y);
    os::RECT client = Client();
    return {client.Left + x + c->Width() / 2, client.Top + y + c->Height() / 2};
  }
  void Tap(const gui::TControl* c) {
    ASSERT_NE(c, nullptr);
    auto [x, y] = Middle(c);
    desk.Click(x, y);
  }
  void TapBall() { Tap(frmVelto->btnKeyboard); }
  // Closes the overlay from outside at time t.
  void CloseAt(std::uint64_t t) {
    desk.At(t, [this] { desk.RequestClose(Overlay()); });
  }

  // Key messages as "down q", "char q", "up q" (see KeyMessages.h).
  using Keys = std::vector<std::string>;

  // The messages sent to hwnd, lParam checked to be 0.
  Keys KeysTo(os::HWND hwnd) const { return KeysSentTo(desk, hwnd); }

  // The same after the start-up Escape.
  Keys Typed(os::HWND hwnd) const {
    Keys all = KeysTo(hwnd);
    return Keys(all.begin() + static_cast<long>(std::min<std::size_t>(3, all.size())), all.end());
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : desk.Boxes()) out.push_back(b.Text);
    return out;
  }

  sim::SimDesktop desk;
  TempDir dir;
  int destroyCount = 0;
  bool closingAfterDestroy = false;
  std::uint64_t endTime = 0;
};

class OverlayFixture : public ::testing::Test, public OverlayRun {
 protected:
  using OverlayRun::Run;
};

}  // namespace velto_test
