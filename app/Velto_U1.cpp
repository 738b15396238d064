#include "app/Velto_U1.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "os/desktop/DesktopApi.h"
#include "desktop/IniFiles.h"
#include "os/Unicode.h"
#include "rtl/Rtl.h"

using namespace keyboard;
using gui::Application;
using gui::TObject;

TfrmVelto* frmVelto = nullptr;

namespace {

TWindowsVersion gVersion;

constexpr const char* kNoHandle = "Could not pick up handle from Garmin Mobile PC Windows!";
constexpr const char* kAbnormal = "Abnormal termination!";
// FindWindowW takes class names of at most this many UTF-16 units; a longer one names no window.
constexpr std::size_t kMaxClassName = 255;

// Between two lookups of a timed window wait: short enough that taps and paints feel immediate.
constexpr os::DWORD kWindowWaitStep = 10;
// How long a message to the navigation program may wait for its answer before the program counts
// as not answering. Measured under Wine, a stand-in answers one message within 12 ms, and within
// 72 ms on a machine loaded twice over; Windows' own rule calls a program hung only after 5 s
// (docs/robustness.md).
constexpr os::DWORD kAnswerWait = 250;
// How often we look for the answer of a program that did not answer in time.
constexpr os::UINT kAnswerWatch = 20;

// Messages to the navigation program, numbered as sent, and the last one answered. Its windows
// share one thread, which answers in the order sent.
std::uint64_t gSent = 0;
std::uint64_t gAnswered = 0;

void NavAnswered(os::HWND, os::UINT, std::uintptr_t data, os::LRESULT) {
  gAnswered = std::max<std::uint64_t>(gAnswered, data);
}

}  // namespace

void ReadWindowsVersion() {
  os::OSVERSIONINFOA info;
  if (os::Desktop().GetVersionExA(&info)) gVersion = {info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

const TWindowsVersion& WindowsVersion() { return gVersion; }

TfrmVelto::TfrmVelto(gui::TComponent* owner) : gui::TForm(owner) {
  SetWindowClassName("TfrmVelto");
  SetBorderStyle(gui::TFormBorderStyle::bsNone);
  SetBorderWidth(1);
  SetFormStyle(gui::TFormStyle::fsStayOnTop);
  SetAlphaBlend(true);
  SetAlphaBlendValue(200);
  SetColor(gui::clBtnFace);
  SetTransparentColor(true);
  SetTransparentColorValue(gui::clBtnFace);
  SetCaption("Garmin velto app");
  // Minimised, the overlay would have no way back: there is nothing to restore it from.
  SetMinimizable(false);
  SetBounds(336, 268, 458, 320);  // client 456 by 318 inside the border
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnKeyDown = [this](TObject* s, std::uint16_t& k, gui::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnDesktopChange = [this](TObject* s) { FormDesktopChange(s); };

  LMDStarter1 = Make<gui::TLMDStarter>(this);
  LMDStarter1->SetStartOption(gui::TLMDStartOption::soSW_RESTORE);
  LMDStarter1->SetCommand("Que.exe");
  LMDStarter1->SetDefaultDir("D:\\Garmin\\GarminMobilePC");
  LMDStarter1->OnFinished = [this](TObject* s) { LMDStarter1Finished(s); };

  Timer1 = Make<gui::TTimer>(this);
  Timer1->SetInterval(20);
  Timer1->SetOnTimer([this](TObject* s) { Timer1Timer(s); });

  btnKeyboard = Make<gui::TLMDMMButton>(this);
  LMDBitmapList1 = Make<gui::TLMDBitmapList>(this);
  LMDBitmapList1->Add("Key", gui::MakeRedBallBitmap());
  btnKeyboard->SetParent(this);
  btnKeyboard->SetBounds(0, 0, 31, 31);
  btnKeyboard->SetColor(gui::clDefault);
  btnKeyboard->SetImageList(LMDBitmapList1);
  btnKeyboard->SetButtonFaceImageList(LMDBitmapList1);
  btnKeyboard->SetAllowMouseOver(false);
  btnKeyboard->SetButtonFaceStyle(gui::TButtonFaceStyle::sbAutosize);
  btnKeyboard->SetFaceTransparentColor(gui::clWhite);
  btnKeyboard->OnClick = [this](TObject* s) { btnKeyboardClick(s); };

  timCheckWinPos = Make<gui::TTimer>(this);
  timCheckWinPos->SetEnabled(false);
  timCheckWinPos->SetInterval(100);
  timCheckWinPos->SetOnTimer([this](TObject* s) { timCheckWinPosTimer(s); });

  keyBoard = Make<TKeyboard>(this);
  keyBoard->SetParent(this);
  keyBoard->SetVisible(false);
  keyBoard->SetBounds(-5, 125, 456, 191);
  keyBoard->SetBevelOuter(gui::TBevelCut::bvNone);
  keyBoard->Font().SetHeight(-19);
  keyBoard->Font().SetName("Verdana");
  keyBoard->Font().SetStyle({gui::TFontStyle::fsBold});
  keyBoard->SetParentFont(false);
  keyBoard->SetKeyboardMode(kbmAlphaNumeric);
  keyBoard->SetHighlightColor(gui::clBlack);
  keyBoard->SetOptions(TOptions{HideTab});
  keyBoard->OnKey = [this](TObject* s, char c) { keyBoardKey(s, c); };
  keyBoard->OnSpecialKey = [this](TObject* s, TSpecialKey k) { keyBoardSpecialKey(s, k); };

  timNavAnswer = Make<gui::TTimer>(this);
  timNavAnswer->SetEnabled(false);
  timNavAnswer->SetInterval(kAnswerWatch);
  timNavAnswer->SetOnTimer([this](TObject* s) { timNavAnswerTimer(s); });

  SetVisible(true);
}

TfrmVelto::~TfrmVelto() {
  if (frmVelto == this) frmVelto = nullptr;
}

// ---- Life cycle ----

void TfrmVelto::FormCreate(TObject*) {
  FClosing = false;
  LoadSettings();
}

void TfrmVelto::FormDestroy(TObject*) {
  FClosing = true;
  // A key begun is finished on the way out: the rest of it is handed over without waiting, and the
  // program takes it after what it is stuck on. Keys not begun go with the overlay.
  if (FKeyPart > 0 && !FPendingKeys.empty())
    for (int i = FKeyPart; i < FKeyMessageCount; ++i) SendWithAnswer(FSubWnd, FKeyMessages[i], ++gSent);
  FPendingKeys.clear();
  FKeyPart = 0;
  ShutdownNavigation();
}

void TfrmVelto::FormKeyDown(TObject*, std::uint16_t&, gui::TShiftState) {}

// ---- Settings ----

void TfrmVelto::LoadSettings() {
  bool whole = false;
  {
    // Released on every way out, a failed step included.
    const auto ini = std::make_unique<gui::TIniFile>(".\\VELTO.INI");
    whole = ReadSettings(*ini, FSettings);
  }
  const TSettings& s = FSettings;
  LMDStarter1->SetDefaultDir(s.Path);
  LMDStarter1->SetCommand(s.Command);
  FMainWndClass = s.MainClass;
  FSubWndClass = s.SubClass;
  FMainWndClassW = os::Utf16Of(FMainWndClass);
  FSubWndClassW = os::Utf16Of(FSubWndClass);
  FWinTop = s.Top;
  FWinLeft = s.Left;
  FWinHeight = s.Height;
  FWinWidth = s.Width;
  FRemoveWelcome = s.RemoveWelcome;
  keyBoard->SetRepeatDelay(static_cast<os::UINT>(s.RepeatDelay));
  keyBoard->SetRepeatInterval(static_cast<os::UINT>(s.RepeatInterval));
  SetActivateOnClick(s.ActivateOnTap);
  FWindowWait = s.WindowWait;
  SetKeyboardLook(s.KeyboardLook);
  // The us typewriter is there already; a rebuild would change nothing.
  if (s.Layout != keyBoard->KeyboardMode()) keyBoard->SetKeyboardMode(s.Layout);
  // A fault ends the start-up here, with what was read before it in force.
  if (!whole) rtl::RaiseRange();
  timCheckWinPos->SetInterval(static_cast<os::UINT>(s.Interval));
}

void TfrmVelto::SetKeyboardLook(TKeyboardLook look) {
  if (look == FKeyboardLook) return;
  FKeyboardLook = look;
  const TKeyboardLookStyle& style = KeyboardLookStyle(look);
  keyBoard->SetKeyLook(style.Keys);
  keyBoard->Font().SetColor(style.Caption);
  keyBoard->SetHighlightColor(style.Highlight);
  LMDBitmapList1->Replace(
      0, gui::DimmedBitmap(gui::MakeRedBallBitmap(), btnKeyboard->FaceTransparentColor(), style.BallBrightness));
  btnKeyboard->Invalidate();
}

// ---- Reaching the navigation windows ----

os::HWND TfrmVelto::FindWnd(const std::u16string& className) {
  if (className.size() > kMaxClassName) return 0;
  return os::Desktop().FindWindowW(className.c_str(), nullptr);
}

bool TfrmVelto::FindNavWindows() {
  FMainWnd = FindWnd(FMainWndClassW);
  FSubWnd = FindWnd(FSubWndClassW);
  return FMainWnd != 0 && FSubWnd != 0;
}

void TfrmVelto::SendKey(std::uint16_t code) {
  FPendingKeys.push_back(code);
  // A held key repeats only once what was typed before it is delivered.
  keyBoard->SetRepeatHeld(true);
  SendPendingKeys();
}

// One key at a time, whole: key-down, character, pending messages, 1 ms, key-up. A tap handled
// among the pending messages only queues its key, so however many pile up, none nests in another
// and the stack stays as it is.
void TfrmVelto::SendPendingKeys() {
  if (FSendingKeys) return;
  FSendingKeys = true;
  struct Done {
    TfrmVelto& form;
    ~Done() {
      form.FSendingKeys = false;
      form.keyBoard->SetRepeatHeld(!form.FPendingKeys.empty());
    }
  } done{*this};
  while (!FPendingKeys.empty() && NavAnswering()) {
    if (FKeyPart == 0 && (FClosing || Application->Terminated())) {
      FPendingKeys.clear();  // the overlay is closing: nobody is typing any more
      break;
    }
    if (FKeyPart == 0) {
      FindNavWindows();
      PrepareKeyMessages(FPendingKeys.front());
    }
    // Everything before the key-up.
    while (FKeyPart < FKeyMessageCount - 1)
      if (!Deliver(FSubWnd, FKeyMessages[FKeyPart++])) return;
    Application->ProcessMessages();
    os::Desktop().Sleep(1);
    if (FPendingKeys.empty()) return;
    FPendingKeys.pop_front();
    const TKeyMessage up = FKeyMessages[FKeyMessageCount - 1];
    FKeyPart = 0;
    if (!Deliver(FSubWnd, up)) return;
  }
}

void TfrmVelto::PrepareKeyMessages(std::uint16_t code) {
  int n = 0;
  FKeyMessages[n++] = {os::WM_KEYDOWN, code, false};
  if (code < 0x80) {
    FKeyMessages[n++] = {os::WM_CHAR, code, false};
  } else if (os::Desktop().IsWindowUnicode(FSubWnd)) {
    // A letter beyond ASCII is the letter shown only in the window's own kind of character: UTF-16
    // to a window registered wide, else the ANSI code page's byte (bytes, on a double-byte page),
    // or '?' where the page has no such letter: a look-alike would search for another street.
    FKeyMessages[n++] = {os::WM_CHAR, code, true};
  } else {
    const char16_t wide = static_cast<char16_t>(code);
    char bytes[2] = {};
    const int count =
        os::Desktop().WideCharToMultiByte(os::CP_ACP, os::WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 2, nullptr, nullptr);
    for (int i = 0; i < count && i < 2; ++i)
      FKeyMessages[n++] = {os::WM_CHAR, static_cast<unsigned char>(bytes[i]), false};
  }
  FKeyMessages[n++] = {os::WM_KEYUP, code, false};
  FKeyMessageCount = n;
  FKeyPart = 0;
}

bool TfrmVelto::SendWithAnswer(os::HWND wnd, const TKeyMessage& m, std::uint64_t seq) {
  if (m.Wide) return os::Desktop().SendMessageCallbackW(wnd, m.Msg, m.Code, 0, &NavAnswered, seq);
  return os::Desktop().SendMessageCallbackA(wnd, m.Msg, m.Code, 0, &NavAnswered, seq);
}

bool TfrmVelto::Deliver(os::HWND wnd, const TKeyMessage& m) {
  const std::uint64_t seq = ++gSent;
  // No window: the message goes nowhere, as a send to a missing window does.
  if (!SendWithAnswer(wnd, m, seq)) return true;
  if (os::Desktop().WaitForSentMessages(kAnswerWait, [seq] { return gAnswered >= seq; })) return true;
  FAwaited = seq;
  FAwaitedWnd = wnd;
  timNavAnswer->SetEnabled(true);
  return false;
}

bool TfrmVelto::NavAnswering() const { return FAwaited == 0 || gAnswered >= FAwaited; }

void TfrmVelto::timNavAnswerTimer(TObject*) {
  if (!NavAnswering()) {
    // A program that lost the window, or ended, never answers: what waited for it goes.
    FindNavWindows();
    if (FAwaitedWnd == FMainWnd || FAwaitedWnd == FSubWnd) return;
    FPendingKeys.clear();
    FKeyPart = 0;
    keyBoard->SetRepeatHeld(false);
  }
  FAwaited = 0;
  FAwaitedWnd = 0;
  timNavAnswer->SetEnabled(false);
  SendPendingKeys();
}

// ---- Start-up and attachment ----

void TfrmVelto::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  if (!FindNavWindows()) {
    LMDStarter1->Execute();
  } else {
    // Already running: watch it as if launched here, so that its end closes the overlay and the
    // shutdown waits for its end instead of running out.
    os::DWORD pid = 0;
    os::Desktop().GetWindowThreadProcessId(FMainWnd, &pid);
    if (pid != 0) LMDStarter1->Adopt(pid);
  }
  FNavRunning = true;

  bool found = false;
  if (FWindowWait > 0) {
    found = WaitForNavWindows();
    // Closed while waiting: the usual shutdown follows, with nothing attached.
    if (Application->Terminated()) return;
  } else {
    int sleeps = 0;
    found = FindNavWindows();
    while (!found && sleeps < 1000) {
      os::Desktop().Sleep(1);
      sleeps = rtl::Add(sleeps, 1);
      found = FindNavWindows();
    }
  }
  if (!found) {
    Application->MessageBox(kNoHandle);
    Application->Halt();
  }

  FoldAt(FWinTop, FWinLeft);
  os::Desktop().Sleep(500);
  FindNavWindows();
  MoveNavWindow(FSubWnd);
  MoveNavWindow(FMainWnd);
  timCheckWinPos->SetEnabled(true);
  if (FRemoveWelcome) SendKey(27);
  FindNavWindows();
  os::Desktop().SetForegroundWindow(FMainWnd);
  os::Desktop().SetForegroundWindow(FSubWnd);
}

// MoveWindow's move, posted: a program that shows its windows and then hangs would hold the overlay
// for its whole hang, taps and close request included.
void TfrmVelto::MoveNavWindow(os::HWND wnd) {
  os::Desktop().SetWindowPos(wnd, os::HWND_TOP, FWinLeft, FWinTop, FWinWidth, FWinHeight,
                             os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_ASYNCWINDOWPOS);
}

bool TfrmVelto::WaitForNavWindows() {
  const os::DWORD start = os::Desktop().GetTickCount();
  bool found = FindNavWindows();
  // A difference of two counts is right across the count's wrap.
  while (!found && os::Desktop().GetTickCount() - start < static_cast<os::DWORD>(FWindowWait)) {
    Application->ProcessMessages();
    if (Application->Terminated()) return false;
    os::Desktop().Sleep(kWindowWaitStep);
    found = FindNavWindows();
  }
  return found;
}

// ---- The end ----

void TfrmVelto::LMDStarter1Finished(TObject*) {
  FNavRunning = false;
  if (!FClosing) Close();
}

void TfrmVelto::ShutdownNavigation() {
  FindNavWindows();
  os::Desktop().PostMessageA(FMainWnd, os::WM_QUIT, 0, 0);
  // With nothing watched no end report can come: waiting would only run out.
  if (!LMDStarter1->Watching()) FNavRunning = false;
  int passes = 0;
  while (FNavRunning) {
    passes = rtl::Add(passes, 1);
    if (passes == 1000) {
      LMDStarter1->Terminate();
      Application->MessageBox(kAbnormal);
      FNavRunning = false;
    }
    Application->ProcessMessages();
    os::Desktop().Sleep(1);
  }
}

// ---- Tracking and the foreground ----

void TfrmVelto::timCheckWinPosTimer(TObject*) {
  FindNavWindows();
  os::RECT r;
  if (os::Desktop().GetWindowRect(FMainWnd, &r)) {
    FMainRect = r;
    FMainRectRead = true;
  }
  if (FMainRect != FLastRect) {
    // The first re-anchoring comes a tick after the start-up: a keyboard opened before it, on the
    // configured rectangle, stays open and moves with the anchor instead of folding under the tap.
    if (!FAnchored && keyBoard->Visible()) {
      std::int32_t left = 0, top = 0;
      FoldPlace(FMainRect.Top, FMainRect.Left, left, top);
      UnfoldAt(left, top);
    } else {
      FoldAt(FMainRect.Top, FMainRect.Left);
    }
    FLastRect = FMainRect;
    FAnchored = true;
  }
  KeepOwnWindow();
  FindNavWindows();
  const os::HWND foreground = os::Desktop().GetForegroundWindow();
  // Bringing a window forward waits for its program: one that does not answer keeps its place
  // until it does.
  if (foreground != FSubWnd && !NavOwnWindowInFront(foreground) && NavAnswersNow()) {
    ForceForeground(FMainWnd);
    ForceForeground(FSubWnd);
  }
}

bool TfrmVelto::NavOwnWindowInFront(os::HWND foreground) {
  if (foreground == 0 || foreground == FMainWnd || foreground == FSubWnd) return false;
  const os::HWND nav = FSubWnd != 0 ? FSubWnd : FMainWnd;
  if (nav == 0) return false;
  os::DWORD navProcess = 0;
  os::DWORD foregroundProcess = 0;
  os::Desktop().GetWindowThreadProcessId(nav, &navProcess);
  os::Desktop().GetWindowThreadProcessId(foreground, &foregroundProcess);
  return navProcess != 0 && foregroundProcess == navProcess;
}

// After a display change or a resume, stay-on-top windows can end up beneath others, and the
// navigation window may have been moved: the overlay goes back on top and follows at once
// instead of at the next tick (while tracking runs at all).
void TfrmVelto::FormDesktopChange(TObject*) {
  RestoreTopMost();
  if (timCheckWinPos->Enabled() && timCheckWinPos->Interval() > 0) timCheckWinPosTimer(this);
}

namespace {

bool UseThreadAttach(const TWindowsVersion& v) {
  if (v.Platform == 2) return v.Major > 4;
  if (v.Platform == 1) return v.Major > 4 || (v.Major == 4 && v.Minor > 0);
  return false;
}

// Lowers the system's foreground lock timeout to 0 for its lifetime and then puts back the value
// it read, however the scope is left. When the value cannot be read nothing is lowered.
class ForegroundLockLift {
 public:
  ForegroundLockLift() {
    if (!os::Desktop().SystemParametersInfoA(os::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved_, 0)) return;
    lowered_ = true;
    os::Desktop().SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, os::SPIF_SENDCHANGE);
  }
  ~ForegroundLockLift() {
    if (lowered_)
      os::Desktop().SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(saved_)),
                                          os::SPIF_SENDCHANGE);
  }
  ForegroundLockLift(const ForegroundLockLift&) = delete;
  ForegroundLockLift& operator=(const ForegroundLockLift&) = delete;

 private:
  os::DWORD saved_ = 0;
  bool lowered_ = false;
};

}  // namespace

// BringWindowToTop's raise, activation included, posted to the window's thread: the program
// handles it in its turn, and one slow to handle its activation does not hold the overlay
// meanwhile. The activation must stay here: under Wine a SetForegroundWindow that begins it waits
// until the program has handled it, while one after the program has answered (NavForeground)
// finds it done.
void TfrmVelto::RaiseNavWindow(os::HWND wnd) {
  os::Desktop().SetWindowPos(wnd, os::HWND_TOP, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_ASYNCWINDOWPOS);
}

// SetForegroundWindow can wait for the window's thread as well: under Wine it held the overlay for
// as long as the program took to handle the activation that the raise before it had begun. So it
// goes only to a program that has answered a message sent after everything asked of it before.
bool TfrmVelto::NavForeground(os::HWND wnd) { return NavAnswersNow() && os::Desktop().SetForegroundWindow(wnd); }

// To the main window, as the tick's own check: both windows' messages are taken by one thread.
bool TfrmVelto::NavAnswersNow() { return NavAnswering() && Deliver(FMainWnd, {os::WM_NULL, 0, false}); }

bool TfrmVelto::ForceForeground(os::HWND wnd) {
  if (os::Desktop().IsIconic(wnd)) os::Desktop().ShowWindowAsync(wnd, os::SW_RESTORE);
  if (os::Desktop().GetForegroundWindow() == wnd) return true;
  if (UseThreadAttach(WindowsVersion())) {
    os::DWORD foregroundThread = os::Desktop().GetWindowThreadProcessId(os::Desktop().GetForegroundWindow(), nullptr);
    os::DWORD wndThread = os::Desktop().GetWindowThreadProcessId(wnd, nullptr);
    bool success = false;
    if (os::Desktop().AttachThreadInput(wndThread, foregroundThread, true)) {
      RaiseNavWindow(wnd);
      NavForeground(wnd);
      os::Desktop().AttachThreadInput(wndThread, foregroundThread, false);
      success = os::Desktop().GetForegroundWindow() == wnd;
    }
    // The lift announces both its changes to every window, the program's too: only to one that
    // answers, and then nothing is asked of it before the SetForegroundWindow.
    if (!success && NavAnswersNow()) {
      ForegroundLockLift lift;
      RaiseNavWindow(wnd);
      os::Desktop().SetForegroundWindow(wnd);
    }
  } else {
    RaiseNavWindow(wnd);
    NavForeground(wnd);
  }
  return os::Desktop().GetForegroundWindow() == wnd;
}

// ---- The keyboard panel ----

os::RECT TfrmVelto::KnownMainRect() const {
  if (FMainRectRead) return FMainRect;
  return {FWinLeft, FWinTop, rtl::Add(FWinLeft, FWinWidth), rtl::Add(FWinTop, FWinHeight)};
}

namespace {

// The least shift along one axis that brings the span [from, to) inside [lo, hi); a span longer
// than that keeps its start at lo.
std::int64_t LeastShift(std::int64_t from, std::int64_t to, std::int64_t lo, std::int64_t hi) {
  if (from < lo) return lo - from;
  if (to > hi) return std::max(hi - to, lo - from);
  return 0;
}

}  // namespace

void TfrmVelto::KeepOnScreen(std::int32_t& left, std::int32_t& top, const os::RECT& reach) const {
  if (os::IsRectEmpty(reach)) return;
  // The rectangle only finds the monitor: it must not fault where the placement itself would not.
  const os::RECT nav =
      FMainRectRead ? FMainRect
                    : os::RECT{FWinLeft, FWinTop, rtl::SatAdd(FWinLeft, FWinWidth), rtl::SatAdd(FWinTop, FWinHeight)};
  const os::HMONITOR monitor = os::Desktop().MonitorFromRect(&nav, os::MONITOR_DEFAULTTONEAREST);
  os::MONITORINFO info;
  if (monitor == 0 || !os::Desktop().GetMonitorInfoA(monitor, &info) || os::IsRectEmpty(info.rcWork)) return;
  const os::RECT& work = info.rcWork;
  // In 64 bits: the reach's edges on the screen may lie past the last coordinate, the shifted
  // place never does.
  const std::int64_t x = std::int64_t{left} + BorderWidth(), y = std::int64_t{top} + BorderWidth();
  left = rtl::Narrow<std::int32_t>(left + LeastShift(x + reach.Left, x + reach.Right, work.Left, work.Right), INT32_MIN,
                                   INT32_MAX);
  top = rtl::Narrow<std::int32_t>(top + LeastShift(y + reach.Top, y + reach.Bottom, work.Top, work.Bottom), INT32_MIN,
                                  INT32_MAX);
}

os::RECT TfrmVelto::Reach(bool keys) const {
  os::RECT reach = btnKeyboard->BoundsRect();
  if (!keys) return reach;
  for (int i = 0; i < keyBoard->ControlCount(); ++i) {
    const gui::TControl* key = keyBoard->Controls(i);
    if (!key->Visible()) continue;
    int x = 0, y = 0;
    key->WindowOrigin(x, y);
    reach = os::UnionRect(reach, {x, y, rtl::SatAdd(x, key->Width()), rtl::SatAdd(y, key->Height())});
  }
  return reach;
}

void TfrmVelto::KeepOwnWindow() {
  const os::HWND own = Handle();
  if (own == 0) return;
  if (os::Desktop().IsIconic(own)) os::Desktop().ShowWindow(own, os::SW_SHOWNOACTIVATE);
  // A window manager may give the overlay a size or place it never asked for: back to what it asked.
  os::RECT is;
  const os::RECT asked{Left(), Top(), rtl::SatAdd(Left(), Width()), rtl::SatAdd(Top(), Height())};
  if (os::Desktop().GetWindowRect(own, &is) && is != asked) Reposition();
}

void TfrmVelto::FoldPlace(std::int32_t top, std::int32_t left, std::int32_t& l, std::int32_t& t) const {
  t = rtl::Add(top, 2);
  l = rtl::Add(left, 2);
  KeepOnScreen(l, t, Reach(false));
}

void TfrmVelto::FoldAt(std::int32_t top, std::int32_t left) {
  // Folded, the keyboard is out of sight though not hidden: a key held meanwhile stops repeating.
  keyBoard->StopRepeat();
  std::int32_t l = 0, t = 0;
  FoldPlace(top, left, l, t);
  SetClientBounds(l, t, 32, 32);
}

void TfrmVelto::btnKeyboardClick(TObject*) {
  if (keyBoard->Visible()) {
    const os::RECT main = KnownMainRect();
    keyBoard->Hide();
    FoldAt(main.Top, main.Left);
    return;
  }
  UnfoldAt(Left(), Top());
}

void TfrmVelto::UnfoldAt(std::int32_t left, std::int32_t top) {
  const os::RECT main = KnownMainRect();
  const std::int32_t w = rtl::Sub(main.Right, main.Left);
  const std::int32_t h = rtl::Sub(main.Bottom, main.Top);
  // Never smaller than folded, so the button stays where a finger can reach it.
  const std::int32_t clientWidth = std::max(rtl::Sub(w, 5), 32);
  const std::int32_t clientHeight = std::max(rtl::Sub(h, 5), 32);
  // The keys are laid out first: where they land decides whether the overlay must shift.
  keyBoard->SetLeft(25);
  keyBoard->SetTop(125);
  keyBoard->SetWidth(std::max(rtl::Sub(w, 50), 0));
  keyBoard->SetHeight(std::max(rtl::Sub(h, 200), 0));
  KeepOnScreen(left, top, Reach(true));
  SetClientBounds(left, top, clientWidth, clientHeight);
  keyBoard->Show();
}

void TfrmVelto::keyBoardKey(TObject*, char Char) { SendKey(static_cast<unsigned char>(Char)); }

void TfrmVelto::keyBoardSpecialKey(TObject*, TSpecialKey SpecialKey) {
  switch (SpecialKey) {
    case skEnter:
      btnKeyboardClick(this);
      SendKey(13);
      break;
    case skBackspace: SendKey(8); break;
    default: SendKey(0); break;
  }
}
