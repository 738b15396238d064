// Runs the whole overlay program on a simulated desktop, from its real entry point.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/KeyMessages.h"
#include "tests/support/ProgramRun.h"

namespace sim {
// So that a test's name and failure say which profile it ran under.
inline void PrintTo(DesktopProfile p, std::ostream* os) { *os << (p == DesktopProfile::Windows ? "Windows" : "Wine"); }
}  // namespace sim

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
  explicit OverlayRun(sim::DesktopProfile profile = sim::DesktopProfile::Wine) {
    desk.SetProfile(profile);
    desk.SetCurrentDirectory(dir.Path());
  }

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

// The same under both profiles of the desktop, Wine's rules and Windows' own: a suite of TEST_P
// on it is instantiated with VELTO_UNDER_BOTH_PROFILES. A test whose expectation differs between
// them says why beside the difference.
class ProfiledOverlayFixture : public ::testing::TestWithParam<sim::DesktopProfile>, public OverlayRun {
 protected:
  ProfiledOverlayFixture() : OverlayRun(GetParam()) {}
  using OverlayRun::Run;
  bool UnderWindows() const { return GetParam() == sim::DesktopProfile::Windows; }

  // The time the start-up moved the navigation main window to its place and started tracking;
  // 0 before. Windows' 16 ms tick moves it from 820 to 832. Kept once found, for after the run.
  std::uint64_t AttachTime() {
    if (attached_ == 0 && frmVelto != nullptr)
      for (const sim::Event& e : desk.Events())
        if (e.What == sim::Event::Moved && e.Window == frmVelto->MainWnd()) return attached_ = e.Time;
    return attached_;
  }
  // Runs fn `offset` ms after the k-th tracking tick (from 1; the interval 100 ms), whatever the
  // profile's timing of the start-up.
  void AtTick(int k, std::int64_t offset, std::function<void()> fn) {
    desk.At(900, [this, k, offset, fn] {
      desk.At(static_cast<std::uint64_t>(static_cast<std::int64_t>(AttachTime()) + 100 * k + offset), fn);
    });
  }

 private:
  std::uint64_t attached_ = 0;
};

inline std::string ProfileName(const ::testing::TestParamInfo<sim::DesktopProfile>& info) {
  return info.param == sim::DesktopProfile::Windows ? "Windows" : "Wine";
}

#define VELTO_UNDER_BOTH_PROFILES(suite)                                                               \
  INSTANTIATE_TEST_SUITE_P(Profiles, suite,                                                            \
                           ::testing::Values(sim::DesktopProfile::Wine, sim::DesktopProfile::Windows), \
                           ::velto_test::ProfileName)

}  // namespace velto_test
