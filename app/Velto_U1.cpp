#include "app/Velto_U1.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "os/desktop/DesktopApi.h"
#include "desktop/IniFiles.h"
#include "app/Rights.h"
#include "os/Unicode.h"
#include "rtl/Rtl.h"

using namespace keyboard;
using gui::Application;
using gui::TObject;

TfrmVelto* frmVelto = nullptr;

namespace {

constexpr const char* kAbnormal = "Abnormal termination!";
constexpr const char* kIniTooLarge =
    "VELTO.INI is larger than 16 MB and was not read. velto starts with the default settings.";
static_assert(gui::TIniFile::kMaxFileBytes == std::size_t{16} << 20, "the box names the bound");
// FindWindowW takes class names of at most this many UTF-16 units; a longer one names no window.
constexpr std::size_t kMaxClassName = 255;

constexpr const char* kRightsTooLow =
    "The navigation program runs as administrator, and Windows does not let velto type into it. Start velto "
    "as administrator too (README: \"Running with the navigation program's rights\").";
}  // namespace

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
  // A window manager may give it a size or place it never asked for: it goes back to what it asked.
  SetKeepBounds(true);
  // It has no frame: the system's move or size loop would only swallow the next tap.
  SetMovable(false);
  SetBounds(336, 268, 458, 320);  // client 456 by 318 inside the border
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnKeyDown = [this](TObject* s, std::uint16_t& k, gui::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnDesktopChange = [this](TObject* s) { FormDesktopChange(s); };
  OnDpiChange = [this](TObject* s) { FormDpiChange(s); };
  // A press on the overlay gives the program the last input event: the foreground is its to give.
  OnMouseDown = [this](TObject*) { FForegroundKeeper.Tapped(); };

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
  LMDBitmapList1->Add("Waiting", gui::MakeWaitingBallBitmap());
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
  keyBoard->OnKey = [this](TObject* s, char16_t c) { keyBoardKey(s, c); };
  keyBoard->OnSpecialKey = [this](TObject* s, TSpecialKey k) { keyBoardSpecialKey(s, k); };

  keyDelivery = Make<TKeyDelivery>(this);
  keyDelivery->OnFindWindows = [this](TObject*) { FindNavWindows(); };
  keyDelivery->OnPendingChange = [this](TObject*, bool pending) {
    keyBoard->SetRepeatHeld(pending);
    ShowKeysWaiting(keyDelivery->KeysWaiting());
  };
  keyDelivery->OnRightsTooLow = [](TObject*) { Application->MessageBox(kRightsTooLow); };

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
  // A key begun is finished on the way out; keys not begun go with the overlay.
  keyDelivery->HandOver();
  ShutdownNavigation();
}

void TfrmVelto::FormKeyDown(TObject*, std::uint16_t&, gui::TShiftState) {}

// ---- Settings ----

void TfrmVelto::LoadSettings() {
  bool whole = false;
  bool tooLarge = false;
  {
    // Released on every way out, a failed step included.
    const auto ini = std::make_unique<gui::TIniFile>(".\\VELTO.INI");
    whole = ReadSettings(*ini, FSettings);
    tooLarge = ini->TooLarge();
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
  const TKbMode keys = KeySetFor(s.Layout, s.Keys);
  if (keys != keyBoard->KeyboardMode()) keyBoard->SetKeyboardMode(keys);
  keyBoard->SetAccentDelay(LongPressDelayFor(s.Keys, s.AccentDelay));
  keyBoard->SetKeyGaps(s.Gaps);
  ApplyKeyboardScale();
  keyDelivery->SetKeyCodes(s.KeyCodes);
  FCaretWatch.SetOpens(s.Opens);
  keyBoard->SetBeepOnKeyPressed(s.KeyBeep);
  // A fault ends the start-up here, with what was read before it in force.
  if (!whole) rtl::RaiseRange();
  timCheckWinPos->SetInterval(static_cast<os::UINT>(s.Interval));
  // Nothing of it was read: the user would otherwise wonder where the settings went. Once the
  // defaults are handed on, since the start-up runs while the box is up.
  if (tooLarge) Application->MessageBox(kIniTooLarge);
}

void TfrmVelto::SetKeyboardLook(TKeyboardLook look) {
  if (look == FKeyboardLook) return;
  FKeyboardLook = look;
  ApplyLook();
}

void TfrmVelto::ApplyLook() {
  const TKeyboardLookStyle& style = KeyboardLookStyle(FKeyboardLook);
  gui::TButtonLook keys = style.Keys;
  keys.EdgeWidth = Scaled(keys.EdgeWidth, FScale);
  keyBoard->SetKeyLook(keys);
  keyBoard->Font().SetColor(style.Caption);
  keyBoard->SetHighlightColor(style.Highlight);
  const std::int32_t ball = Scaled(31, FScale);
  const gui::TColor keep = btnKeyboard->FaceTransparentColor();
  LMDBitmapList1->Replace(kBallPlain, gui::DimmedBitmap(gui::MakeRedBallBitmap(ball), keep, style.BallBrightness));
  LMDBitmapList1->Replace(kBallWaiting,
                          gui::DimmedBitmap(gui::MakeWaitingBallBitmap(ball), keep, style.BallBrightness));
  btnKeyboard->SetBounds(0, 0, ball, ball);
  btnKeyboard->Invalidate();
}

void TfrmVelto::ShowKeysWaiting(bool waiting) {
  const int index = waiting ? kBallWaiting : kBallPlain;
  if (btnKeyboard->ImageIndex() != index) btnKeyboard->SetImageIndex(index);
}

// ---- Reaching the navigation windows ----

os::HWND TfrmVelto::FindWnd(const std::u16string& className) {
  if (className.size() > kMaxClassName) return 0;
  return os::Desktop().FindWindowW(className.c_str(), nullptr);
}

bool TfrmVelto::FindNavWindows() {
  FMainWnd = FindWnd(FMainWndClassW);
  FSubWnd = FindWnd(FSubWndClassW);
  keyDelivery->SetNavWindows(FMainWnd, FSubWnd);
  return FMainWnd != 0 && FSubWnd != 0;
}

void TfrmVelto::SendKey(std::uint16_t code) { keyDelivery->SendKey(code); }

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
  // 1000 passes of 1 ms, not of a 15.6 ms tick.
  const TFineTimer fine;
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
      ApplyKeyboardScale();  // the ball's size at the anchor's density decides its place
      FoldPlace(FMainRect.Top, FMainRect.Left, left, top);
      UnfoldAt(left, top);
    } else {
      FoldAt(FMainRect.Top, FMainRect.Left);
    }
    FLastRect = FMainRect;
    FAnchored = true;
  }
  FindNavWindows();
  const os::HWND foreground = os::Desktop().GetForegroundWindow();
  if (foreground == FSubWnd && FSubWnd != 0) FForegroundKeeper.InFront();
  if (foreground != FSubWnd && !NavOwnWindowInFront(foreground)) CorrectForeground(foreground);
  FCaretWatch.Look();
}

void TfrmVelto::CorrectForeground(os::HWND foreground) {
  const os::HWND own = Handle();
  const bool ownOrMainInFront = foreground != 0 && (foreground == own || foreground == FMainWnd);
  const bool foreign = foreground != 0 && !ownOrMainInFront;
  if (!FForegroundKeeper.MayTry(os::Desktop().GetTickCount(), foreground, foreign)) return;
  // Bringing a window forward waits for its program: one that does not answer keeps its place
  // until it does.
  if (!NavAnswersNow()) return;
  const bool mayLift = FForegroundKeeper.MayLift(ownOrMainInFront);
  const auto answers = [this] { return NavAnswersNow(); };
  const bool mainTookIt = ForceForeground(FMainWnd, mayLift, answers) && foreground != FMainWnd;
  // The main window taking the foreground from us shows that the call is ours to make.
  ForceForeground(FSubWnd, mayLift || mainTookIt, answers);
  FForegroundKeeper.Tried(os::Desktop().GetTickCount(), foreground, os::Desktop().GetForegroundWindow() == FSubWnd);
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

// To the main window, as the tick's own check: both windows' messages are taken by one thread.
bool TfrmVelto::NavAnswersNow() { return NavAnswering() && keyDelivery->Probe(FMainWnd); }

// ---- The keyboard panel ----

void TfrmVelto::btnKeyboardClick(TObject*) {
  if (keyBoard->Visible()) {
    const os::RECT main = KnownMainRect();
    keyBoard->Hide();
    FoldAt(main.Top, main.Left);
    return;
  }
  UnfoldAt(Left(), Top());
}

void TfrmVelto::keyBoardKey(TObject*, char16_t Char) { SendKey(Char); }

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
