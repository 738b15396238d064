// The whole program on the simulated desktop, from VeltoMain, against an arbitrary script: a
// navigation program launched, already running or missing, with its windows late or absent, hanging
// on a key or ignoring the quit; then its windows moving, minimised and vanishing, the program ending
// or hanging, other programs taking the foreground, taps on the ball, the keys, the gaps between
// them and anywhere, presses and releases apart, long presses by mouse and by touch that slide onto
// a form of the letter or elsewhere, and close requests; the accent delay and the gaps' rule among
// the settings. A close is always scheduled at the end. Positions and
// sizes, of the navigation windows, of the settings and of taps, reach to the ends of the coordinate
// range; the settings file may be missing, a folder, or a file that cannot be read.
//
// Whatever the script: the program ends within its time (the desktop never expires), FormDestroy runs
// exactly once, the exit code is 0, no process handle stays open, no navigation process that the
// overlay watched is left running, keys reach only the inner window and each one as key-down and
// character together and a key-up in nesting order, and no box other than the program's own fixed
// texts (or the shell's) is shown; "Integer overflow" only when some geometry lay far out.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tests/support/KeyMessages.h"

namespace {

using sim::Event;

bool Trace() {
  static const bool on = std::getenv("VELTO_FUZZ_TRACE") != nullptr;
  return on;
}

using velto_test::kAbnormal;
using velto_test::kNoHandle;

class Script {
 public:
  explicit Script(FuzzedDataProvider& in) : in_(in) {}

  void Run() {
    SetUp();
    std::uint64_t t = 0;
    for (int i = 0; i < 48 && in_.remaining_bytes() > 0; ++i) {
      t += in_.ConsumeIntegralInRange<std::uint64_t>(0, 1500);
      ScheduleOne(t);
    }
    const std::uint64_t end = t + 100;
    desk_.At(end, [this] { desk_.RequestClose(desk_.OwnWindow("TfrmVelto")); });
    // Long enough for the slowest honest ending: the window wait, every hang, the shutdown's 1000
    // passes and the boxes the user confirms.
    desk_.SetTimeLimit(end + hangs_ + nav_.HangMs + 60'000);
    // The program sends one key at a time, whole. Each message goes to the inner window as the
    // program last looked it up, and a lookup while the key waits (its own processing of messages,
    // or a program that did not answer) can find another one: its key-up then reaches a window its
    // key-down never reached. That is the rule, not a fault.
    desk_.OnSend = [this](os::HWND h, os::UINT msg, os::WPARAM code, os::LPARAM) {
      if (msg == os::WM_KEYDOWN) sending_.push_back({code, h});
      if (msg != os::WM_KEYUP) return;
      VELTO_CHECK(!sending_.empty() && sending_.back().first == code,
                  "the program sent a key-up of " + std::to_string(code) + " that is not its innermost key");
      keyUpElsewhere_ = sending_.back().second != h;
      sending_.pop_back();
    };
    desk_.OnDelivered = [this](const Event& e) {
      const sim::Window* w = desk_.GetWindow(e.Window);
      if (e.What == Event::Sent && e.Msg != os::WM_NULL && w != nullptr && w->ClassName != nav_.SubClass)
        sentElsewhere_ = w->ClassName;
      if (e.What == Event::Sent && e.Msg == os::WM_KEYUP && keyUpElsewhere_)
        keyUpsOfKeysElsewhere_.insert(desk_.Events().size() - 1);
    };
    desk_.At(21, [this] {
      // The start-up timer has just run: launched, adopted, or neither.
      adopted_ = desk_.Launches().empty() && frmVelto != nullptr && frmVelto->LMDStarter1->Watching();
    });

    velto_fuzz::ProgramRun run = velto_fuzz::RunProgram(desk_);
    // What the program handed to a navigation program that was stuck reaches it as it goes on.
    desk_.RunUntil(desk_.Now() + hangs_ + nav_.HangMs + 1000);
    Check(run);
  }

 private:
  // A screen coordinate: mostly near the screen, sometimes anywhere to the ends of the range. Far
  // out every tracking tick may fault, and a fault (its unwinding) costs some fifteen ticks: not
  // too often.
  int Coordinate() {
    switch (in_.ConsumeIntegralInRange(0, 15)) {
      case 13: return Far(in_.ConsumeIntegralInRange(-100000, 100000));
      case 14:
        return Far(in_.ConsumeBool() ? INT32_MAX - in_.ConsumeIntegralInRange(0, 40)
                                     : INT32_MIN + in_.ConsumeIntegralInRange(0, 40));
      case 15: return Far(in_.ConsumeIntegral<std::int32_t>());
      default: return in_.ConsumeIntegralInRange(-50, 300);
    }
  }
  // A width or height: mostly screen-sized, sometimes negative or up to the end of the range.
  int Extent(int most) {
    switch (in_.ConsumeIntegralInRange(0, 15)) {
      case 13: return in_.ConsumeIntegralInRange(-100, -1);
      case 14: return Far(INT32_MAX - in_.ConsumeIntegralInRange(0, 40));
      case 15: return Far(in_.ConsumeIntegral<std::int32_t>());
      default: return in_.ConsumeIntegralInRange(0, most);
    }
  }
  int Far(int v) {
    if (v >= (1 << 30) || v <= -(1 << 30)) extreme_ = true;
    return v;
  }
  // The rectangle from a corner and a size (a negative one is none), its far edges stopping at the
  // last coordinate, as a window's own program can place it.
  static os::RECT Span(int x, int y, int w, int h) {
    auto edge = [](int from, int length) { return Clamped(std::int64_t{from} + std::max(0, length)); };
    return {x, y, edge(x, w), edge(y, h)};
  }
  static int Clamped(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

  // A folder where VELTO.INI is a folder itself; made once for the whole run.
  static const std::string& FolderForIni() {
    static const std::string path = [] {
      const std::string dir = velto_fuzz::Scratch().Path() + "/ini-is-a-folder";
      std::filesystem::create_directories(dir + "/VELTO.INI");
      return dir;
    }();
    return path;
  }

  void SetUp() {
    desk_.SetRecordPaint(false);  // nothing here reads a paint; the windows still paint
    kind_ = in_.ConsumeIntegralInRange(0, 2);
    nav_.WindowDelay = in_.ConsumeIntegralInRange<std::uint64_t>(0, 1500);
    nav_.CreateMain = in_.ConsumeIntegralInRange(0, 9) != 0;
    nav_.CreateSub = in_.ConsumeIntegralInRange(0, 9) != 0;
    nav_.IgnoreQuit = in_.ConsumeBool();
    nav_.QuitDelay = in_.ConsumeIntegralInRange<std::uint64_t>(0, 2000);
    nav_.HangOnKeyDown = in_.ConsumeIntegralInRange(0, 6);
    nav_.HangMs = in_.ConsumeIntegralInRange<std::uint64_t>(0, 3000);
    const int l = Coordinate(), tp = Coordinate();
    nav_.Rect = Span(l, tp, Extent(1200), Extent(900));

    static const int kIntervals[] = {100, 100, 0, 1, 40, 250, -1};
    std::string ini;
    switch (in_.ConsumeIntegralInRange(0, 9)) {
      case 8:
        desk_.SetCurrentDirectory(FolderForIni());
        ini = "(VELTO.INI is a folder)\n";
        break;
      case 9:
        desk_.SetProfileFile(".\\VELTO.INI", std::nullopt);
        ini = "(VELTO.INI cannot be read)\n";
        break;
      default: {
        interval_ = kIntervals[in_.ConsumeIntegralInRange(0, 6)];
        // One value drawn a line, in this order: the inputs of the corpus depend on it.
        std::vector<std::string> lines{"Window search update=" + std::to_string(interval_)};
        lines.push_back("Remove welcome screen=" + std::string(in_.ConsumeBool() ? "1" : "0"));
        lines.push_back("Window left=" + std::to_string(Coordinate()));
        lines.push_back("Window top=" + std::to_string(Coordinate()));
        lines.push_back("Window width=" + std::to_string(Extent(1200)));
        lines.push_back("Window height=" + std::to_string(Extent(900)));
        static const char* const kAccentDelays[] = {"0", "500", "1", "40", "-1", "soon"};
        lines.push_back(std::string("Accent delay=") + kAccentDelays[in_.ConsumeIntegralInRange(0, 5)]);
        static const char* const kGaps[] = {"through", "nearest", "NEAREST", "near"};
        lines.push_back(std::string("Keyboard gaps=") + kGaps[in_.ConsumeIntegralInRange(0, 3)]);
        ini = velto_test::GarminIni(lines);
        desk_.SetProfileFile(".\\VELTO.INI", ini);
        break;
      }
    }

    if (Trace())
      std::fprintf(stderr,
                   "kind %d, windows after %llu ms (main %d, sub %d), ignores quit %d, quit delay %llu, "
                   "hangs on key-down %d for %llu ms, at %d,%d,%d,%d\n%s",
                   kind_, static_cast<unsigned long long>(nav_.WindowDelay), nav_.CreateMain, nav_.CreateSub,
                   nav_.IgnoreQuit, static_cast<unsigned long long>(nav_.QuitDelay), nav_.HangOnKeyDown,
                   static_cast<unsigned long long>(nav_.HangMs), nav_.Rect.Left, nav_.Rect.Top, nav_.Rect.Right,
                   nav_.Rect.Bottom, ini.c_str());
    // One navigation program at most, so that each class names one window.
    if (kind_ == 0) desk_.RegisterProgram("Que.exe", nav_);
    if (kind_ == 1) startedPid_ = desk_.StartProgram(nav_);
  }

  sim::Process* Nav() {
    for (const auto& l : desk_.Launches())
      if (l.ProcessId != 0) return desk_.FindProcess(l.ProcessId);
    return startedPid_ != 0 ? desk_.FindProcess(startedPid_) : nullptr;
  }

  // The overlay's client area on the screen.
  bool Client(std::int64_t& x, std::int64_t& y) {
    const sim::Window* w = desk_.GetWindow(desk_.OwnWindow("TfrmVelto"));
    if (w == nullptr || frmVelto == nullptr) return false;
    x = std::int64_t{w->Rect.Left} + w->BorderWidth;
    y = std::int64_t{w->Rect.Top} + w->BorderWidth;
    return true;
  }

  // The screen point of the middle of a key of the keyboard.
  bool KeyPoint(std::uint8_t pick, int& px, int& py) {
    std::int64_t x, y;
    if (!Client(x, y)) return false;
    TKeyboard* kb = frmVelto->keyBoard;
    if (kb == nullptr || kb->ControlCount() == 0) return false;
    const gui::TControl* key = kb->Controls(pick % kb->ControlCount());
    x += std::int64_t{kb->Left()} + key->Left() + key->Width() / 2;
    y += std::int64_t{kb->Top()} + key->Top() + key->Height() / 2;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    px = static_cast<int>(x);
    py = static_cast<int>(y);
    return true;
  }

  // A screen point inside the keyboard, from two picks: on a key, in a gap or on a form key.
  bool BoardPoint(int fx, int fy, int& px, int& py) {
    std::int64_t x, y;
    if (!Client(x, y)) return false;
    TKeyboard* kb = frmVelto->keyBoard;
    if (kb == nullptr || kb->Width() <= 0 || kb->Height() <= 0) return false;
    x += std::int64_t{kb->Left()} + (static_cast<std::int64_t>(fx) & 0x7FFFFFFF) % kb->Width();
    y += std::int64_t{kb->Top()} + (static_cast<std::int64_t>(fy) & 0x7FFFFFFF) % kb->Height();
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    px = static_cast<int>(x);
    py = static_cast<int>(y);
    return true;
  }

  // A press on a key held for ms, then a slide and the lift: onto a form key of the row when one
  // shows (pick), else to (x, y). By mouse or by touch.
  void Hold(std::uint8_t pick, int x, int y, std::uint64_t ms, bool touch) {
    int kx, ky;
    if (!KeyPoint(pick, kx, ky)) return;
    touch ? desk_.TouchDown(kx, ky) : desk_.MouseDown(kx, ky);
    desk_.After(ms, [this, pick, x, y, touch] {
      int lx = x, ly = y;
      if (frmVelto != nullptr && !frmVelto->keyBoard->AccentKeys().empty()) {
        const auto& forms = frmVelto->keyBoard->AccentKeys();
        const gui::TControl* form = forms[pick % forms.size()];
        int ox = 0, oy = 0;
        form->WindowOrigin(ox, oy);
        std::int64_t cx, cy;
        if (pick % 5 != 4 && Client(cx, cy)) {  // now and then somewhere else
          lx = Clamped(cx + ox + form->Width() / 2);
          ly = Clamped(cy + oy + form->Height() / 2);
        }
      }
      touch ? desk_.TouchMove(lx, ly) : desk_.MouseMove(lx, ly);
      touch ? desk_.TouchUp(lx, ly) : desk_.MouseUp(lx, ly);
    });
  }

  void ScheduleOne(std::uint64_t t) {
    const int op = in_.ConsumeIntegralInRange(0, 17);
    const std::uint8_t a = in_.ConsumeIntegral<std::uint8_t>();
    const int x = Coordinate(), y = Coordinate();
    const int w = Extent(1600), h = Extent(1200);
    if (op == 7) hangs_ += a * 12u;
    desk_.At(t, [this, op, a, x, y, w, h, t] {
      if (Trace())
        std::fprintf(stderr, "t=%llu op %d (%d; %d,%d %dx%d)\n", static_cast<unsigned long long>(t), op, a, x, y, w, h);
      sim::Process* nav = Nav();
      const os::HWND mainWnd = nav != nullptr ? nav->Main : 0, subWnd = nav != nullptr ? nav->Sub : 0;
      switch (op) {
        case 0: desk_.MoveForeign(mainWnd, Span(x, y, w, h)); break;
        case 1: desk_.MoveForeign(subWnd, Span(x, y, w, h)); break;
        case 2: desk_.MinimizeForeign(a % 2 == 0 ? mainWnd : subWnd); break;
        case 3: desk_.DestroyForeign(a % 2 == 0 ? mainWnd : subWnd); break;
        case 4:
          if (nav != nullptr) desk_.EndProcess(nav->Id, a);
          break;
        case 5: {
          std::int64_t cx, cy;
          if (Client(cx, cy)) desk_.Click(Clamped(cx + 15), Clamped(cy + 15));  // the ball
          break;
        }
        case 6:
        case 8: {
          int kx, ky;
          if (KeyPoint(a, kx, ky)) desk_.Click(kx, ky);
          break;
        }
        case 7:
          if (nav != nullptr) desk_.Hang(nav->Id, a * 12u);
          break;
        case 9: desk_.Click(x, y); break;
        case 10: desk_.ForceForeground(desk_.AddForeignWindow("Other", Span(x, y, w, h))); break;
        case 11: {
          int kx, ky;
          if (KeyPoint(a, kx, ky)) desk_.MouseDown(kx, ky);
          break;
        }
        case 12: desk_.MouseUp(x, y); break;
        case 13: desk_.RequestClose(desk_.OwnWindow("TfrmVelto")); break;
        case 15:
        case 16: Hold(a, x, y, static_cast<std::uint64_t>(w & 0x3FF), op == 16); break;
        case 17: {
          int bx, by;
          if (BoardPoint(x, y, bx, by)) desk_.Click(bx, by);  // on a key or in a gap
          break;
        }
        default: {
          int kx, ky;
          if (KeyPoint(a, kx, ky)) {
            desk_.MouseDown(kx, ky);
            desk_.MouseMove(x, y);
            desk_.MouseUp(kx, ky);
          }
          break;
        }
      }
    });
  }

  void Check(const velto_fuzz::ProgramRun& run) {
    if (Trace()) {
      for (const auto& b : desk_.Boxes())
        std::fprintf(stderr, "box %s shown at %llu, closed %s\n", velto_fuzz::Quoted(b.Text).c_str(),
                     static_cast<unsigned long long>(b.Shown), b.Closed ? std::to_string(*b.Closed).c_str() : "never");
      std::fprintf(stderr, "ended at %llu%s\n", static_cast<unsigned long long>(desk_.Now()),
                   desk_.Expired() ? (" expired: " + desk_.ExpiredWhy()).c_str() : "");
    }
    VELTO_CHECK(run.ExitCode == 0, "exit code " + std::to_string(run.ExitCode));
    VELTO_CHECK(run.Destroys == 1, "FormDestroy ran " + std::to_string(run.Destroys) + " times");
    VELTO_CHECK(run.ClosingInDestroy, "FClosing not set by FormDestroy");
    VELTO_CHECK(!desk_.Expired(),
                "the program did not end: " + desk_.ExpiredWhy() + " at " + std::to_string(desk_.Now()));
    VELTO_CHECK(desk_.OpenHandles() == 0, std::to_string(desk_.OpenHandles()) + " process handles left open");
    VELTO_CHECK(desk_.OwnWindow("TfrmVelto") == 0, "the overlay's window outlived the program");

    for (const auto& l : desk_.Launches())
      if (l.ProcessId != 0)
        VELTO_CHECK(!desk_.FindProcess(l.ProcessId)->Running, "the launched navigation program is still running");
    // One the user started is asked to quit and waited for, but never killed.
    if (adopted_)
      for (const auto& term : desk_.Terminations())
        VELTO_CHECK(term.Pid != startedPid_, "the adopted navigation program was terminated");
    VELTO_CHECK(desk_.Terminations().size() <= 1, "terminated more than once");
    for (const auto& term : desk_.Terminations())
      VELTO_CHECK(term.Code == 1, "terminated with exit code " + std::to_string(term.Code));

    std::set<std::string> allowed{kNoHandle, kAbnormal, "File not found."};
    // Far out, the overlay's own sums (a corner + 2, a width from two edges) overflow, and the fault
    // is shown; near the screen none may.
    if (extreme_) allowed.insert("Integer overflow");
    for (std::size_t i = 0; i < desk_.Boxes().size(); ++i) {
      const std::string& text = desk_.Boxes()[i].Text;
      const bool rangeAtStart = i == 0 && interval_ < 0 && text == "Range check error";
      VELTO_CHECK(allowed.count(text) != 0 || rangeAtStart, "unexpected box: " + velto_fuzz::Quoted(text));
    }

    CheckKeys();
  }

  // The character message of a code to the navigation program's windows, which are ANSI windows
  // on the Western code page: Latin-1 as it is, the few letters beyond it that the page has as
  // its bytes, and '?' for the rest (the forms of a long press reach beyond the page).
  static os::WPARAM AnsiChar(os::WPARAM code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return code;
    static const std::pair<os::WPARAM, os::WPARAM> kBeyond[] = {
        {0x152, 0x8C}, {0x153, 0x9C}, {0x160, 0x8A}, {0x161, 0x9A}, {0x178, 0x9F}, {0x17D, 0x8E}, {0x17E, 0x9E}};
    for (const auto& [wide, byte] : kBeyond)
      if (code == wide) return byte;
    return '?';
  }

  // Per navigation window: key-down and character of a code together, key-ups closing the innermost
  // open key; a key left open only on a window that went away.
  void CheckKeys() {
    std::set<os::HWND> windows, destroyed;
    int quits = 0;
    for (const Event& e : desk_.Events()) {
      if (e.What == Event::Sent) windows.insert(e.Window);
      if (e.What == Event::Destroyed) destroyed.insert(e.Window);
      if (e.What == Event::Posted && e.Msg == os::WM_QUIT) ++quits;
    }
    VELTO_CHECK(quits <= 1, std::to_string(quits) + " quit requests posted to the navigation program");
    VELTO_CHECK(sentElsewhere_.empty(), "a key sent to a window of class " + sentElsewhere_);
    const std::vector<Event>& events = desk_.Events();
    for (os::HWND w : windows) {
      std::vector<os::WPARAM> open;
      bool charDue = false;
      os::WPARAM dueCode = 0;
      std::string seen;
      for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        // WM_NULL asks whether the program answers, before the foreground is brought back.
        if (e.Window != w || e.What != Event::Sent || e.Msg == os::WM_NULL) continue;
        seen += velto_test::KeyMessage(e.Msg, e.WParam, e.LParam) + ", ";
        VELTO_CHECK(e.LParam == 0, "a key message with lParam " + std::to_string(e.LParam));
        if (charDue) {
          VELTO_CHECK(e.Msg == os::WM_CHAR && e.WParam == AnsiChar(dueCode), "key-down without its character: " + seen);
          charDue = false;
          continue;
        }
        switch (e.Msg) {
          case os::WM_KEYDOWN:
            open.push_back(e.WParam);
            charDue = true;
            dueCode = e.WParam;
            break;
          case os::WM_KEYUP:
            if (keyUpsOfKeysElsewhere_.count(i) != 0) break;  // its key-down went to another window
            VELTO_CHECK(!open.empty() && open.back() == e.WParam, "key-up out of order: " + seen);
            open.pop_back();
            break;
          default: VELTO_CHECK(false, "unexpected message sent: " + seen);
        }
      }
      VELTO_CHECK(open.empty() || destroyed.count(w) != 0, "keys left without key-up on a live window: " + seen);
    }
  }

  FuzzedDataProvider& in_;
  sim::SimDesktop desk_;
  sim::NavProgram nav_;
  int kind_ = 0;
  int interval_ = 100;
  os::DWORD startedPid_ = 0;
  bool adopted_ = false;
  bool extreme_ = false;  // some coordinate or size lay far out
  std::uint64_t hangs_ = 0;
  std::string sentElsewhere_;
  std::vector<std::pair<os::WPARAM, os::HWND>> sending_;  // the program's open keys: code, window
  bool keyUpElsewhere_ = false;  // of the key-up being sent
  std::set<std::size_t> keyUpsOfKeysElsewhere_;  // indexes into the desktop's events
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Script script(in);
  script.Run();
  return 0;
}
