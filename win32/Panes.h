// Under Wine, a tall layered window's picture shown through row-high layered windows of its own.
//
// Wine 8's X11 driver copies the whole picture and rebuilds the window's X shape from every pixel
// on each hand-over to a per-pixel-alpha window, however small the changed part: a key's repaint
// costs in proportion to the window's area. Through panes, each a band of the window's rows, a
// key's repaint goes to the panes it meets only. The window itself keeps everything the program
// and the system know of it (messages, activation, capture, place and size); its own picture is
// fully transparent, so it shows nothing and takes no taps. The panes take the taps on what they
// show and hand them to the window in its client coordinates.
//
// Include it after every portable header: it brings <windows.h>.
#pragma once

#include <vector>

#include "Surface.h"
#include "WinApi.h"

namespace win32 {

class Panes {
 public:
  Panes() = default;
  ~Panes() { Clear(); }
  Panes(const Panes&) = delete;
  Panes& operator=(const Panes&) = delete;

  // Whether a window of this height is shown through panes (only under Wine; never on Windows).
  static bool Wanted(int height);

  bool Active() const { return !panes_.empty(); }
  // The whole picture of owner, about to be at `where` (screen coordinates), through panes laid
  // out for its size; they are shown if the owner is.
  void ShowWhole(HWND owner, const Surface& picture, const RECT& where);
  // Only the changed part (picture coordinates), to the panes it meets.
  void ShowPart(const Surface& picture, const RECT& changed) const;
  // After the owner moved, was shown or hidden.
  void Follow(HWND owner) const;
  void Clear();
  // The panes' windows, top band first.
  std::vector<HWND> Windows() const;

 private:
  struct Pane {
    HWND hwnd;
    RECT band;  // the part of the picture it shows
  };
  std::vector<Pane> panes_;
  int width_ = 0, height_ = 0;  // the picture size they are laid out for
};

}  // namespace win32
