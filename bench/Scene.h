// The running overlay on the simulated desktop, set up once, and the operations that the
// benchmarks time: a layout pass, a rebuild of a key set, a key click, a tracking tick.
//
// The simulated desktop's clock is virtual: SendKey's 1 ms sleep and the timers' periods cost
// no real time, so what an operation costs here is the program's own work plus the simulated
// desktop's bookkeeping of the calls it makes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gui/Forms.h"
#include "tests/support/ProgramRun.h"
#include "sim/SimDesktop.h"
#include "app/Velto_U1.h"

namespace velto_bench {

struct SceneOptions {
  int Tracking = 100;  // "Window search update"; 0: the tracking timer never fires by itself
  bool Unfold = true;  // the keyboard shown, 750 by 250 over the default 800 by 450 window
};

// Launch, attachment and (with Unfold) the first unfolding are done when the constructor
// returns; the navigation inner window has the foreground.
class Scene {
 public:
  explicit Scene(SceneOptions options);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  sim::SimDesktop& Desk() { return desk_; }
  TfrmVelto& Form() { return *frmVelto; }
  keyboard::TKeyboard& Keyboard() { return *frmVelto->keyBoard; }
  os::HWND Foreign() const { return foreign_; }
  os::HWND NavSub() const { return sub_; }

  // The keyboard's layout pass, as a size change runs it.
  void LayoutPass();
  // A tap in the middle of a control of the overlay, at its place on the screen, handled by the
  // message loop as the real one would.
  void Tap(const gui::TControl& control);
  // Another application's window takes the foreground, as the user would give it.
  void StealForeground();
  // Runs the message loop for ms of virtual time.
  void RunFor(std::uint64_t ms);

 private:
  velto_test::TempDir dir_;  // first made, last gone: the desktop's files live in it
  sim::SimDesktop desk_;
  std::unique_ptr<gui::TApplication> app_;
  os::HWND foreign_ = 0;
  os::HWND sub_ = 0;
};

// One measured operation: Prepare (may be empty) runs before each Run and is not part of it.
struct Op {
  std::string_view Name;
  std::string_view What;
  SceneOptions Options;
  void (*Setup)(Scene&);  // once, after the scene is up
  void (*Prepare)(Scene&);  // before each Run, not measured; may be null
  void (*Run)(Scene&);
};

std::span<const Op> Ops();
const Op* FindOp(std::string_view name);

// Runs op.Run once; a function of its own so that callgrind can count inside it alone.
void Measured(const Op& op, Scene& scene);

}  // namespace velto_bench
