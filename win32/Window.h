// One of the program's windows as the backend keeps it: what it was made with, its picture, and
// the handler that each of its messages reaches through the window procedure (WindowThunk.cpp).
//
// Include it after every portable header: it brings <windows.h>.
#pragma once

#include "os/GuiApi.h"
#include "win32/Surface.h"
#include "win32/Win32Backend.h"
#include "win32/WinApi.h"

namespace win32 {

// Asks a window to compose itself; posted once however many repaints are asked for meanwhile.
constexpr UINT kRepaintMessage = WM_APP + 0x56;

struct Win32Backend::Window {
  Window(Win32Backend& owner, os::WindowProc* handler, const os::WindowParams& made);

  // The window procedure of every window the program makes: the state given with the create
  // parameters is found again for each message, and every message goes to Handle.
  static LRESULT CALLBACK Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  // Held around the CreateWindowEx that makes the window of this state, with the state as the
  // create parameter: only that call's WM_NCCREATE installs it.
  class Creation {
   public:
    explicit Creation(Window& w);
    ~Creation();
    Creation(const Creation&) = delete;
    Creation& operator=(const Creation&) = delete;

   private:
    Window* outer_;
  };
  // DestroyWindow of one of ours: only the WM_NCDESTROY of this call frees the window's state.
  static bool Destroy(HWND hwnd);

  // What the backend does with a message of this window, and what the portable side sees of it.
  // The portable side may destroy the window: nothing of it is touched after that.
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

  // The whole picture at the given size, drawn by the portable side.
  void Compose(int width, int height);
  // Adds a part of the picture (picture coordinates; null: all of it) to what the next repaint
  // takes.
  void Invalidate(const RECT* part);
  // A coalesced repaint request has come: what changed is composed and handed over now, or
  // the whole picture when the window is next shown.
  void Repaint();

  Win32Backend* backend;
  os::WindowProc* proc;  // cleared when the portable side may be gone
  os::WindowParams params;
  HWND hwnd = nullptr;
  bool repaintPosted = false;
  RECT dirty{};  // picture coordinates; empty: nothing waits
  Surface surface;

 private:
  // The portable side's handler; what it throws is kept for the caller of the Windows call.
  LRESULT Forward(UINT msg, WPARAM wp, LPARAM lp);

  // One handler per message that the backend takes part in; Handle picks it.
  LRESULT OnNcCalcSize(WPARAM wp, LPARAM lp);
  LRESULT OnPaint();
  LRESULT OnNcPaint();
  LRESULT OnWindowPosChanged(WPARAM wp, LPARAM lp);
  LRESULT OnMouseActivate(WPARAM wp, LPARAM lp);
  LRESULT OnGestureQuery(WPARAM wp, LPARAM lp);
  LRESULT OnRepaintMessage();
  LRESULT OnSysCommand(WPARAM wp, LPARAM lp);
  LRESULT OnLButtonDown(WPARAM wp, LPARAM lp);
  LRESULT OnLButtonUp(WPARAM wp, LPARAM lp);
  // The portable side's messages, and the system's default for the rest.
  LRESULT OnOther(UINT msg, WPARAM wp, LPARAM lp);
};

}  // namespace win32
