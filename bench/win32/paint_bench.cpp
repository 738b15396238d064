// Times the compositions of the overlay through the Win32 backend, under Wine or Windows.
//
//   paint_bench.exe out=FILE [N]
//
// Builds the real overlay form (its start-up timer stopped, so nothing is launched) and unfolds
// it over the default 800 by 450 navigation window, so that the whole keyboard shows. Then, each
// N times and timed with QueryPerformanceCounter:
//   compose   the backend composes the whole window off screen: background, 53 keys, the ball,
//             per-pixel alpha. This is the program's own drawing.
//   handover  the composed picture is handed to the system (UpdateLayeredWindow): the window
//             system's share, the same for any picture of that size.
//   repaint   a repaint as the program asks for it and its message loop handles it: both of the
//             above, and the message.
//   backdrop  compose without the form's drawing: clearing the picture and the per-pixel alpha
//             pass, the part that grows with the window's area whatever it shows.
//   key.compose, key.handover, key.repaint
//             the same for one key's rectangle (Q's), as a press or a release repaints it.
//   rounds.form.key.handover, bandH.handover, bandH.key.handover, keywindow.*
//             Q's hand-over to the form, and the whole and Q's hand-over to other layered
//             windows over Q: the whole width and H = 50, 100, 150, 447 rows, and Q's own size;
//             each call after a 2 ms pause, all interleaved in rounds. What a hand-over costs
//             under Wine when the window it goes to is smaller.
// and the same for the folded overlay (32 by 32). Writes "name.stat value" lines (milliseconds).
//
// The form's window state and its surface are reached through the backend's own headers: the
// benchmark composes without handing over, and hands over without composing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/Forms.h"
#include "app/Velto_U1.h"
// After every portable header: they bring <windows.h>.
#include "win32/Surface.h"
#include "win32/Win32Backend.h"
#include "win32/Window.h"
#include "bench/win32/Timing.h"

namespace {

using velto_timing::Ms;
using velto_timing::Report;
using velto_timing::Time;

// Lets whatever is pending settle (first paints, activation) for about ms.
void Settle(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  while (GetTickCount() < end) {
    gui::Application->ProcessMessages();
    Sleep(5);
  }
}

// The backend's state of the form's window, as its window procedure finds it.
win32::Win32Backend::Window& FormWindow() {
  return *reinterpret_cast<win32::Win32Backend::Window*>(
      ::GetWindowLongPtrA(reinterpret_cast<HWND>(frmVelto->Handle()), GWLP_USERDATA));
}

// Forwards to the backend's canvas and adds up the time of each kind of drawing call.
class TimingCanvas final : public os::Canvas {
 public:
  explicit TimingCanvas(os::Canvas& inner) : inner_(inner) { QueryPerformanceFrequency(&freq_); }
  void FillRect(const os::RECT& r, os::COLORREF color) override {
    Timed(fill, [&] { inner_.FillRect(r, color); });
  }
  void DrawEdge(const os::RECT& r, os::Edge edge) override {
    Timed(edge_, [&] { inner_.DrawEdge(r, edge); });
  }
  void DrawText(const os::RECT& r, std::string_view text, const os::FontDesc& font, bool disabled) override {
    Timed(text_, [&] { inner_.DrawText(r, text, font, disabled); });
  }
  void DrawBitmap(int x, int y, const os::Bitmap& bmp, os::COLORREF transparent) override {
    Timed(bitmap, [&] { inner_.DrawBitmap(x, y, bmp, transparent); });
  }
  void MarkSolid(const os::RECT& r) override {
    Timed(solid, [&] { inner_.MarkSolid(r); });
  }
  void MarkOpacity(const os::RECT& r, std::uint8_t alpha) override {
    Timed(solid, [&] { inner_.MarkOpacity(r, alpha); });
  }
  double fill = 0, edge_ = 0, text_ = 0, bitmap = 0, solid = 0;

 private:
  template <class Call>
  void Timed(double& total, Call call) {
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    call();
    QueryPerformanceCounter(&b);
    total += Ms(a, b, freq_);
  }
  os::Canvas& inner_;
  LARGE_INTEGER freq_;
};

// The form's drawing alone, by kind of call, summed over n drawings (then divided by n).
void MeasureDrawing(FILE* out, const char* prefix, int n, win32::Win32Backend::Window& w) {
  double fill = 0, edge = 0, text = 0, bitmap = 0, solid = 0;
  for (int i = 0; i < n; ++i) {
    win32::SurfaceCanvas canvas(w.surface, RECT{0, 0, w.surface.Width(), w.surface.Height()});
    TimingCanvas timing(canvas);
    w.proc->WindowPaint(timing);
    ::GdiFlush();
    fill += timing.fill;
    edge += timing.edge_;
    text += timing.text_;
    bitmap += timing.bitmap;
    solid += timing.solid;
  }
  std::fprintf(out,
               "%s.draw.fill %.4f\n%s.draw.edge %.4f\n%s.draw.text %.4f\n%s.draw.bitmap %.4f\n%s.draw.solid %.4f\n",
               prefix, fill / n, prefix, edge / n, prefix, text / n, prefix, bitmap / n, prefix, solid / n);
}

// Layered windows of other sizes over the key, each shown its part of the same picture, and the
// key's hand-over to each, interleaved in rounds with the form's own so that the machine's load
// falls alike on all: what a hand-over costs when the window it goes to is smaller.
void MeasureBands(FILE* out, const std::string& p, int n, win32::Win32Backend::Window& w, const RECT& key) {
  RECT r;
  ::GetWindowRect(w.hwnd, &r);
  struct Pane {
    std::string name;
    RECT band;
    HWND hwnd = nullptr;
    std::vector<double> whole, part;
  };
  std::vector<Pane> panes;
  const int kh = key.bottom - key.top;
  for (int height : {50, 100, 150, 447}) {
    const int top = std::max(0, std::min<int>(key.top - (height - kh) / 2, w.surface.Height() - height));
    panes.push_back({"band" + std::to_string(height), RECT{0, top, w.surface.Width(), top + height}, nullptr, {}, {}});
  }
  panes.push_back({"keywindow", key, nullptr, {}, {}});
  for (Pane& pane : panes) {
    const RECT& b = pane.band;
    pane.hwnd = ::CreateWindowExA(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "",
                                  WS_POPUP, r.left + b.left, r.top + b.top, b.right - b.left, b.bottom - b.top, w.hwnd,
                                  nullptr, ::GetModuleHandleA(nullptr), nullptr);
    const POINT at{r.left + b.left, r.top + b.top};
    w.surface.HandOver(pane.hwnd, &at, nullptr, &b);
    ::ShowWindow(pane.hwnd, SW_SHOWNOACTIVATE);
  }
  Settle(100);
  std::vector<double> form;
  // Each call after a pause, as a tap's repaints come: the X server's work of the one before is
  // done, and is not counted in the next.
  const auto paused = [](auto call) {
    ::Sleep(2);
    return Time(1, call)[0];
  };
  for (int i = 0; i < n; ++i) {
    form.push_back(paused([&] { w.surface.HandOver(w.hwnd, nullptr, &key); }));
    for (Pane& pane : panes) {
      pane.whole.push_back(paused([&] { w.surface.HandOver(pane.hwnd, nullptr, nullptr, &pane.band); }));
      pane.part.push_back(paused([&] { w.surface.HandOver(pane.hwnd, nullptr, &key, &pane.band); }));
    }
  }
  Report(out, (p + ".rounds.form.key.handover").c_str(), form);
  for (Pane& pane : panes) {
    Report(out, (p + "." + pane.name + ".handover").c_str(), pane.whole);
    Report(out, (p + "." + pane.name + ".key.handover").c_str(), pane.part);
    ::DestroyWindow(pane.hwnd);
  }
}

gui::TSpeedButton* KeyQ() {
  return frmVelto->keyBoard->Visible() ? frmVelto->keyBoard->Keys(3, 1) : nullptr;  // the first letter row
}

void Measure(FILE* out, const char* prefix, int n) {
  win32::Win32Backend::Window& w = FormWindow();
  RECT r;
  ::GetWindowRect(w.hwnd, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  std::fprintf(out, "%s.width %d\n%s.height %d\n", prefix, width, prefix, height);
  const std::string p(prefix);
  Report(out, (p + ".compose").c_str(), Time(n, [&] { w.Compose(width, height); }));
  Report(out, (p + ".handover").c_str(), Time(n, [&] { w.surface.HandOver(w.hwnd, nullptr); }));
  Report(out, (p + ".repaint").c_str(), Time(n, [] {
           os::Gui().InvalidateRect(frmVelto->Handle(), nullptr);
           gui::Application->ProcessMessages();
         }));
  Report(out, (p + ".backdrop").c_str(), Time(n, [&] {
           if (w.surface.Resize(width, height)) w.surface.Compose(nullptr);
         }));
  MeasureDrawing(out, prefix, n, w);
  w.Compose(width, height);
  w.surface.HandOver(w.hwnd, nullptr);
  if (gui::TSpeedButton* key = KeyQ()) {
    int x = 0, y = 0;
    key->WindowOrigin(x, y);
    const int b = w.surface.Border();
    const RECT part{x + b, y + b, x + b + key->Width(), y + b + key->Height()};
    Report(out, (p + ".key.compose").c_str(), Time(n, [&] { w.surface.Compose(w.proc, &part); }));
    Report(out, (p + ".key.handover").c_str(), Time(n, [&] { w.surface.HandOver(w.hwnd, nullptr, &part); }));
    Report(out, (p + ".key.repaint").c_str(), Time(n, [&] {
             key->Invalidate();
             gui::Application->ProcessMessages();
           }));
    MeasureBands(out, p, n, w, part);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strncmp(argv[1], "out=", 4) != 0) {
    std::fprintf(stderr, "usage: paint_bench out=FILE [N]\n");
    return 2;
  }
  const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  FILE* out = std::fopen(argv[1] + 4, "wb");
  if (out == nullptr) return 1;

  win32::Win32Backend backend;
  os::SetBackend(&backend, &backend);
  int status = 0;
  {
    ReadWindowsVersion();
    auto application = std::make_unique<gui::TApplication>();
    gui::Application->Initialize();
    gui::Application->SetTitle("Garmin velto app");
    gui::Application->CreateForm(frmVelto);
    // The form only: nothing is launched or attached.
    frmVelto->Timer1->SetEnabled(false);
    frmVelto->SetTop(2);
    frmVelto->SetLeft(2);
    frmVelto->btnKeyboardClick(frmVelto->btnKeyboard);
    Settle(300);
    if (!frmVelto->keyBoard->Visible() || frmVelto->ClientWidth() != 795) status = 1;
    Measure(out, "unfolded", n);

    frmVelto->btnKeyboardClick(frmVelto->btnKeyboard);  // fold
    Settle(100);
    Measure(out, "folded", n);
    application.reset();
  }
  os::SetBackend(nullptr, nullptr);
  std::fclose(out);
  return status;
}
