/*
 * Starts the overlay against a simulated desktop and runs one chosen operation on it at a time. A
 * Scene writes the settings, creates the form and pumps messages until it has attached; the table
 * at the end pairs each operation's name with its scene options, set-up, optional unmeasured
 * preparation and measured step. Callers build a Scene from an entry's options, call its set-up
 * once, then repeat preparation and Measured. The form is reached through the global frmVelto, so
 * one Scene must be gone before the next is made.
 */
#include "bench/Scene.h"

#include <array>
#include <stdexcept>
#include <string>

#include "keyboard/Keyboard.h"

namespace velto_bench {

namespace {

using keyboard::TKbMode;
using keyboard::TKeyboard;

// The layout pass is the keyboard's own size-change notification; a derived class may name it.
struct LayoutAccess : TKeyboard {
  // Naming the member through the derived class satisfies protected access, and the resulting
  // pointer applies to a plain TKeyboard, so no LayoutAccess object is ever made.
  static void (TKeyboard::*Pass())() { return &LayoutAccess::Resize; }
};

// Far beyond any run: the desktop must never expire under a benchmark.
constexpr std::uint64_t kNoLimit = 1000ull * 60 * 60 * 24 * 400;

}  // namespace

Scene::Scene(SceneOptions options) : dir_("velto-bench") {
  // Written before the form is created, so that the tracking period is there when the settings are
  // read.
  dir_.Write("VELTO.INI", velto_test::GarminIni({"Window search update=" + std::to_string(options.Tracking)}));
  desk_.SetCurrentDirectory(dir_.Path());
  desk_.SetTimeLimit(kNoLimit);
  desk_.RegisterProgram("Que.exe", sim::NavProgram{});

  // The program entry's steps, without the message loop that would never return.
  ReadWindowsVersion();
  app_ = std::make_unique<gui::TApplication>();
  gui::Application->Initialize();
  gui::Application->SetTitle(velto_test::kTitle);
  gui::Application->CreateForm(frmVelto);
  while (frmVelto->Timer1->Enabled() && !desk_.Expired()) gui::Application->HandleMessage();
  // The wait above also ends when the desktop's time runs out, so attachment is checked here.
  // After a throw ~Scene does not run, but members go in reverse order, app_ still before desk_.
  if (frmVelto->SubWnd() == 0) throw std::runtime_error("the overlay did not attach");
  // With a period of 0 no tick would ever fill the rectangle, and the wait would last until the
  // desktop expired.
  if (options.Tracking > 0) {
    // Up to the first tick, which reads the main window's real rectangle.
    while (frmVelto->MainRect() == os::RECT{} && !desk_.Expired()) gui::Application->HandleMessage();
  }
  sub_ = frmVelto->SubWnd();
  if (options.Unfold) frmVelto->btnKeyboardClick(frmVelto->btnKeyboard);
  foreign_ = desk_.AddForeignWindow("OtherApplication", {900, 600, 1000, 700});
  // Comes last, so that operations start with the inner window in front whatever the steps above
  // did to the foreground.
  desk_.ForceForeground(sub_);
}

Scene::~Scene() {
  app_.reset();  // the overlay's shutdown runs while the desktop still exists
}

void Scene::LayoutPass() {
  TKeyboard& kb = Keyboard();
  (kb.*LayoutAccess::Pass())();
}

void Scene::Tap(const gui::TControl& control) {
  const sim::Window* w = desk_.GetWindow(frmVelto->Handle());
  int x = 0, y = 0;
  control.WindowOrigin(x, y);
  // Window corner, border, the control's offset, then half its size: left 100, border 2, offset 10
  // and width 40 give x = 132.
  desk_.Click(w->Rect.Left + w->BorderWidth + x + control.Width() / 2,
              w->Rect.Top + w->BorderWidth + y + control.Height() / 2);
  gui::Application->ProcessMessages();
}

void Scene::StealForeground() { desk_.ForceForeground(foreign_); }

void Scene::RunFor(std::uint64_t ms) {
  // The end is fixed once, so time spent in handlers counts towards ms; the last message handled
  // may carry the clock past it.
  const std::uint64_t end = desk_.Now() + ms;
  while (desk_.Now() < end && !desk_.Expired()) gui::Application->HandleMessage();
}

void Measured(const Op& op, Scene& scene) {
  op.Run(scene);
  // Keeps the call a call of its own, which callgrind's --toggle-collect counts inside.
  asm volatile("" ::: "memory");
}

namespace {

// Each mode becomes a plain function of its own, which fits the table both as a set-up and as a
// measured rebuild.
template <TKbMode Mode>
void SetMode(Scene& s) {
  s.Keyboard().SetKeyboardMode(Mode);
}

// Callers test only Prepare for null, so an operation without set-up needs this.
void Nothing(Scene&) {}

// Every key of the set moves: the pass alternates between two sizes whose unit keys differ.
void Relayout(Scene& s) {
  // Kept between calls and shared by all the relayout operations; the first call in a process
  // gives 700 by 200, the second 750 by 250.
  static bool small = false;
  small = !small;
  TKeyboard& kb = s.Keyboard();
  kb.SetBounds(kb.Left(), kb.Top(), small ? 700 : 750, small ? 200 : 250);
}

// Clicks the key object directly, leaving out the screen position and mouse handling that TapQ
// includes.
void TypeQ(Scene& s) { s.Keyboard().Keys(3, 1)->Click(); }
void TapQ(Scene& s) { s.Tap(*s.Keyboard().Keys(3, 1)); }
void Tick(Scene& s) { s.Form().timCheckWinPosTimer(s.Form().timCheckWinPos); }
void Steal(Scene& s) { s.StealForeground(); }
// As long as the 100 ms tracking period of kFolded, so that one tick falls due per run.
void LoopTick(Scene& s) { s.RunFor(100); }

// No tracking period here, so that no tick adds its cost to a keyboard operation.
constexpr SceneOptions kUnfolded{.Tracking = 0, .Unfold = true};
constexpr SceneOptions kFolded{.Tracking = 100, .Unfold = false};

// clang-format off
const std::array kOps{
  Op{"layout-alpha", "layout pass, kbmAlphaNumeric, 750x250, keys already in place", kUnfolded, Nothing, nullptr, [](Scene& s) { s.LayoutPass(); }},
  Op{"layout-function", "layout pass, kbmAlphaNumericFunction, 750x250", kUnfolded, SetMode<keyboard::kbmAlphaNumericFunction>, nullptr, [](Scene& s) { s.LayoutPass(); }},
  Op{"layout-calculator", "layout pass, kbmCalculator, 750x250", kUnfolded, SetMode<keyboard::kbmCalculator>, nullptr, [](Scene& s) { s.LayoutPass(); }},
  Op{"layout-numeric", "layout pass, kbmNumeric, 750x250", kUnfolded, SetMode<keyboard::kbmNumeric>, nullptr, [](Scene& s) { s.LayoutPass(); }},
  Op{"relayout-alpha", "size change 750x250 <-> 700x200, every key moves, kbmAlphaNumeric", kUnfolded, Nothing, nullptr, Relayout},
  Op{"relayout-function", "size change, every key moves, kbmAlphaNumericFunction", kUnfolded, SetMode<keyboard::kbmAlphaNumericFunction>, nullptr, Relayout},
  Op{"relayout-calculator", "size change, every key moves, kbmCalculator", kUnfolded, SetMode<keyboard::kbmCalculator>, nullptr, Relayout},
  Op{"relayout-numeric", "size change, every key moves, kbmNumeric", kUnfolded, SetMode<keyboard::kbmNumeric>, nullptr, Relayout},
  Op{"rebuild-alpha", "rebuild of kbmAlphaNumeric (54 keys), on the unfolded overlay", kUnfolded, Nothing, nullptr, SetMode<keyboard::kbmAlphaNumeric>},
  Op{"rebuild-function", "rebuild of kbmAlphaNumericFunction (67 keys)", kUnfolded, SetMode<keyboard::kbmAlphaNumericFunction>, nullptr, SetMode<keyboard::kbmAlphaNumericFunction>},
  Op{"rebuild-calculator", "rebuild of kbmCalculator (17 keys)", kUnfolded, SetMode<keyboard::kbmCalculator>, nullptr, SetMode<keyboard::kbmCalculator>},
  Op{"rebuild-numeric", "rebuild of kbmNumeric (12 keys)", kUnfolded, SetMode<keyboard::kbmNumeric>, nullptr, SetMode<keyboard::kbmNumeric>},
  Op{"click", "key Q clicked: KeyClick, OnKey, keyBoardKey, SendKey", kUnfolded, Nothing, nullptr, TypeQ},
  Op{"tap", "key Q tapped on the screen: the form's mouse handling, the click, the repaint", kUnfolded, Nothing, nullptr, TapQ},
  Op{"tick", "tracking tick, nothing to correct", kFolded, Nothing, nullptr, Tick},
  Op{"tick-correct", "tracking tick that takes the foreground back", kFolded, Nothing, Steal, Tick},
  Op{"steal", "the desktop alone: another window takes the foreground (tick-correct's preparation)", kFolded, Nothing, nullptr, Steal},
  Op{"loop-tick", "100 ms of a long run: the message loop waits, dispatches and runs one tick", kFolded, Nothing, nullptr, LoopTick},
};
// clang-format on

}  // namespace

// The table is built from constant expressions, so it is ready even for a static initialiser in
// another source file, as the benchmark registration is, and pointers to its entries stay valid.
std::span<const Op> Ops() { return kOps; }

// The name must match exactly; null for an unknown one, which op_driver answers with its usage
// text.
const Op* FindOp(std::string_view name) {
  for (const Op& op : kOps)
    if (op.Name == name) return &op;
  return nullptr;
}

}  // namespace velto_bench
