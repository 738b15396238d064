// The picture of one of the program's windows, composed off screen and handed to the system in
// one piece, so that nothing ever flickers.
//
// - The picture covers the whole window, frame included: 32-bit pixels, rows from the top. The
//   portable side draws the client area through a SurfaceCanvas, in client coordinates.
// - Beside the pixels the surface keeps which of them take mouse input although they show the
//   key colour (the solid ones).
// - For a layered window, composing ends with per-pixel alpha, premultiplied as
//   UpdateLayeredWindow wants it: the key colour is see-through, and click-through outside the
//   solid pixels. The painter may ask for another alpha in rectangles of its own.
// - Composing and handing over take the whole picture, or only the part that changed: the rest
//   of the picture is kept as it was, so the part handed over joins it seamlessly.
//
// Include it after every portable header: it brings <windows.h>.
#pragma once

#include <cstdint>
#include <vector>

#include "os/GuiApi.h"
#include "win32/WinApi.h"

namespace win32 {

// How a window's picture is made; fixed when the window is made.
struct SurfaceLook {
  int Border = 0;  // frame pixels on every side, around the client area
  bool Layered = false;  // per-pixel alpha, handed over with UpdateLayeredWindow
  std::uint8_t Alpha = 255;  // of every pixel that does not show the key colour
  bool ColorKey = false;  // KeyColor is see-through; without it the button face is the backdrop
  os::COLORREF KeyColor = 0;
};

class Surface {
 public:
  explicit Surface(const SurfaceLook& look) : look_(look) {}
  ~Surface() { Release(); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // A picture of width by height pixels; one of that size is kept. False if none can be made:
  // the surface then has no picture.
  bool Resize(int width, int height);
  // The backdrop, the painter's drawing (none without a painter) and the alpha, over the whole
  // picture, or only inside area (picture coordinates) when the picture is composed already.
  // What the painter throws comes out of here and leaves the picture not composed.
  void Compose(os::WindowProc* painter, const RECT* area = nullptr);
  // The picture no longer shows the window's content.
  void Invalidate() { composed_ = false; }

  bool Composed() const { return composed_; }
  bool ComposedAt(int width, int height) const { return composed_ && width == width_ && height == height_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Border() const { return look_.Border > 0 ? look_.Border : 0; }
  // The client area inside the picture.
  RECT ClientArea() const;

  // The composed picture to a layered window, which moves to position if one is given; with
  // changed, only that part of it (picture coordinates) is new; with band, the window shows only
  // that part of the picture (picture coordinates), at the band's size. False if there is no
  // composed picture or the system refused it.
  bool HandOver(HWND hwnd, const POINT* position, const RECT* changed = nullptr, const RECT* band = nullptr) const;
  // The composed picture's client area to a client DC, its frame to a window DC.
  void CopyClient(HDC dc) const;
  void CopyFrame(HDC windowDc) const;

 private:
  friend class SurfaceCanvas;

  void Release();
  void ApplyAlpha(const RECT& area);
  // Pixels from index `from` up to `to` take taps (or no longer do).
  void SetSolid(std::size_t from, std::size_t to, bool on);
  bool IsSolid(std::size_t i) const { return ((solid_[i >> 6] >> (i & 63)) & 1u) != 0; }

  SurfaceLook look_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  int width_ = 0, height_ = 0;
  bool composed_ = false;
  std::vector<std::uint64_t> solid_;  // a bit a pixel: a byte a pixel was a third of a megabyte
  // Where the painting of the composition running asked for an alpha of its own (picture
  // coordinates, in the order asked): a few rectangles, where an alpha plane would cost a byte
  // a pixel. Only what was just painted needs one.
  struct OpacityMark {
    RECT Area;
    std::uint8_t Alpha;
  };
  std::vector<OpacityMark> opacity_;
};

// Draws into a surface's picture; coordinates are client coordinates, clipped to the client area.
class SurfaceCanvas final : public os::Canvas {
 public:
  // Drawing lands inside area (picture coordinates) only.
  SurfaceCanvas(Surface& surface, const RECT& area);
  ~SurfaceCanvas() override;
  SurfaceCanvas(const SurfaceCanvas&) = delete;
  SurfaceCanvas& operator=(const SurfaceCanvas&) = delete;

  void FillRect(const os::RECT& r, os::COLORREF color) override;
  void DrawEdge(const os::RECT& r, os::Edge edge) override;
  void DrawText(const os::RECT& r, std::string_view text, const os::FontDesc& font, bool disabled) override;
  void DrawTextW(const os::RECT& r, std::u16string_view text, const os::FontDesc& font, bool disabled) override;
  void DrawBitmap(int x, int y, const os::Bitmap& bmp, os::COLORREF transparent) override;
  void MarkSolid(const os::RECT& r) override;
  void MarkOpacity(const os::RECT& r, std::uint8_t alpha) override;
  os::RECT ClipRect() const override;

 private:
  template <class Draw>
  void DrawLine(const os::RECT& r, const os::FontDesc& font, bool disabled, const Draw& draw);

  Surface& s_;
  RECT clip_;
  int dx_, dy_;
};

}  // namespace win32
