/*
 * Pixels live in one 32-bit DIB section that GDI reaches through dc_ and this code writes directly
 * through bits_, so GDI's queued work has to be flushed wherever the two meet. Resize must have
 * succeeded before Compose does anything. Compose lays the backdrop, lets the painter draw through
 * a SurfaceCanvas, and for a layered window has ApplyAlpha turn the colours into premultiplied
 * pixels. While painting, the canvas leaves its tap and alpha requests in solid_ and opacity_,
 * which ApplyAlpha reads afterwards. HandOver and the two copy methods only read the finished
 * picture.
 */
#include "win32/Surface.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "win32/Native.h"

namespace win32 {

namespace {

// COLORREF is 0x00BBGGRR, a 32-bit DIB pixel 0xAARRGGBB.
std::uint32_t ToPixel(os::COLORREF c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// The sums are made in 64 bits, so a coordinate near the int limit does not overflow before Clamp
// gets it.
RECT Offset(const os::RECT& r, int dx, int dy) {
  return {Clamp(static_cast<long long>(r.Left) + dx), Clamp(static_cast<long long>(r.Top) + dy),
          Clamp(static_cast<long long>(r.Right) + dx), Clamp(static_cast<long long>(r.Bottom) + dy)};
}

// Rectangles that do not meet give an empty result, not a negative one: columns 0 to 10 against 20
// to 30 give left 20 and right 10, and right is then raised to 20. Loops over the result simply do
// not run.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// GDI fonts by description; the colour is no part of a GDI font.
struct FontCache {
  ~FontCache() {
    for (auto& entry : fonts) ::DeleteObject(entry.second);
  }

  // The font stays the cache's own: callers select it but must not delete it. Entries are kept
  // until the cache is destroyed, and the search is linear, which suits a small number of
  // different fonts.
  HFONT Get(const os::FontDesc& d) {
    for (auto& entry : fonts)
      if (SameFont(entry.first, d)) return entry.second;
    LOGFONTA lf{};
    lf.lfHeight = d.Height;
    lf.lfWeight = d.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = d.Italic ? TRUE : FALSE;
    lf.lfUnderline = d.Underline ? TRUE : FALSE;
    lf.lfStrikeOut = d.StrikeOut ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    // Grey smoothing only: ClearType's colour fringes would not survive the alpha composition.
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // A longer name is cut to what fits; the structure was zeroed, so the byte left over ends the
    // string.
    std::size_t n = std::min(d.Name.size(), sizeof lf.lfFaceName - 1);
    std::memcpy(lf.lfFaceName, d.Name.data(), n);
    HFONT font = ::CreateFontIndirectA(&lf);
    // The stock font is returned but not stored, so the destructor deletes only fonts made here,
    // and the next request for this description tries to make it again.
    if (font == nullptr)
      font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    else
      fonts.emplace_back(d, font);
    return font;
  }

  static bool SameFont(const os::FontDesc& a, const os::FontDesc& b) {
    return a.Name == b.Name && a.Height == b.Height && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut;
  }

  std::vector<std::pair<os::FontDesc, HFONT>> fonts;
};

FontCache& Fonts() {
  static FontCache cache;
  return cache;
}

// A premultiplied pixel of alpha a: each channel v becomes v * a / 255. Looked up, because three
// divisions for each of the unfolded overlay's 356,000 pixels took longer than all the drawing.
class Premultiplier {
 public:
  // The division rounds down: with a = 128 a channel of 200 becomes 25600 / 255 = 100. With a =
  // 255 each channel stays as it is.
  explicit Premultiplier(std::uint32_t a) : alpha_(a << 24) {
    for (std::uint32_t v = 0; v < 256; ++v) scaled_[v] = static_cast<std::uint8_t>(v * a / 255);
  }
  // The top byte of px is ignored: 0x00FFFFFF at alpha 128 gives 0x80808080.
  std::uint32_t operator()(std::uint32_t px) const {
    const std::uint32_t r = scaled_[(px >> 16) & 0xFFu], g = scaled_[(px >> 8) & 0xFFu], b = scaled_[px & 0xFFu];
    return alpha_ | (r << 16) | (g << 8) | b;
  }

 private:
  std::uint32_t alpha_;
  std::array<std::uint8_t, 256> scaled_;
};

}  // namespace

// ---- The picture ----

void Surface::Release() {
  // The bitmap is selected out and the DC deleted first, because GDI does not delete a bitmap that
  // is still selected into a DC.
  if (dc_ != nullptr) {
    ::SelectObject(dc_, oldBitmap_);
    ::DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
  composed_ = false;
}

bool Surface::Resize(int width, int height) {
  // At an unchanged size the pixels, the solid bits and the composed state all survive. Otherwise
  // the old picture is gone from here on, even if the new one cannot be made.
  if (dc_ != nullptr && width == width_ && height == height_) return true;
  Release();
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // rows from the top
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  bitmap_ = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bitmap_ == nullptr) return false;
  dc_ = ::CreateCompatibleDC(nullptr);
  if (dc_ == nullptr) {
    ::DeleteObject(bitmap_);
    // Cleared so that a later Release does not delete the bitmap a second time.
    bitmap_ = nullptr;
    return false;
  }
  oldBitmap_ = ::SelectObject(dc_, bitmap_);
  bits_ = static_cast<std::uint32_t*>(pixels);
  width_ = width;
  height_ = height;
  // Rounded up to whole 64-bit words: 100 pixels need 163 / 64 = 2 words. This also clears each
  // bit left from the former size.
  solid_.assign((static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 63) / 64, 0);
  return true;
}

RECT Surface::ClientArea() const {
  const int b = Border();
  RECT r{b, b, width_ - b, height_ - b};
  // In a window narrower than its two borders the client area is empty: width 6 with border 4
  // gives left 4 and right 2, which becomes 4.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void Surface::Compose(os::WindowProc* painter, const RECT* area) {
  // Read before composed_ is cleared below. After a painter has thrown, the next call therefore
  // repaints everything, whatever area it is given.
  const bool whole = area == nullptr || !composed_;
  composed_ = false;
  if (dc_ == nullptr) return;
  const RECT all{0, 0, width_, height_};
  const RECT part = whole ? all : Intersect(*area, all);
  if (part.right > part.left && part.bottom > part.top) {
    const os::COLORREF backdrop = look_.ColorKey ? look_.KeyColor : ::GetSysColor(COLOR_BTNFACE);
    const std::uint32_t px = ToPixel(backdrop);
    const auto w = static_cast<std::size_t>(width_);
    for (int y = part.top; y < part.bottom; ++y) {
      std::fill(bits_ + y * w + part.left, bits_ + y * w + part.right, px);
      // Taps marked here by earlier painting are forgotten along with the pixels, so the painter
      // has to mark them again each time.
      SetSolid(y * w + static_cast<std::size_t>(part.left), y * w + static_cast<std::size_t>(part.right), false);
    }
    // Marks of the previous composition are already worked into the pixels outside this part.
    opacity_.clear();
    if (painter != nullptr) {
      SurfaceCanvas canvas(*this, part);
      painter->WindowPaint(canvas);
    }
    ::GdiFlush();
    // The alpha may go over freshly painted pixels only. A second pass would scale them again: 200
    // at alpha 128 becomes 100, then 50. That is why it gets the same part that was just refilled.
    if (look_.Layered) ApplyAlpha(part);
  }
  composed_ = true;
}

// Per-pixel alpha, premultiplied as the layered-window composition wants it. The key colour is
// see-through; where it lies on something that takes taps it gets alpha 1 instead of 0, which
// still looks see-through but keeps the pixel hit-testable.
void Surface::ApplyAlpha(const RECT& area) {
  const std::uint32_t key = ToPixel(look_.KeyColor);
  const std::uint32_t alpha = look_.Alpha;
  const bool colorKey = look_.ColorKey;
  const Premultiplier drawn(alpha);
  // Most pixels show the key colour; theirs are two fixed values.
  const std::uint32_t keyed = Premultiplier(0)(key), keyedSolid = Premultiplier(1)(key);
  const auto w = static_cast<std::size_t>(width_);
  // One stretch of a row, `to` excluded. The key colour is tested first, so it stays see-through
  // inside a marked span too. Only an exact match counts; a text edge blended with the key colour
  // is treated as drawn. For a key pixel 0xFF00FF, keyed is 0 and keyedSolid 0x01010001.
  auto apply = [&](int y, int from, int to, const Premultiplier& shown, bool opaque) {
    for (std::size_t i = y * w + static_cast<std::size_t>(from), end = y * w + static_cast<std::size_t>(to); i < end;
         ++i) {
      // GDI's drawing does not maintain the alpha byte, so it is dropped before the comparison and
      // set anew.
      const std::uint32_t px = bits_[i] & 0xFFFFFFu;
      if (colorKey && px == key)
        bits_[i] = IsSolid(i) ? keyedSolid : keyed;
      else
        bits_[i] = opaque ? px | 0xFF000000u : shown(px);
    }
  };
  if (opacity_.empty()) {
    for (int y = area.top; y < area.bottom; ++y) apply(y, area.left, area.right, drawn, alpha == 255);
    return;
  }
  // Each row left to right: the window's alpha, except in the marked spans that cross it.
  std::vector<Premultiplier> marked;
  marked.reserve(opacity_.size());
  for (const OpacityMark& m : opacity_) marked.emplace_back(m.Alpha);
  // For each column of the current row, the index of the mark that applies, or -1 for the window's
  // own alpha. The same index finds the mark's table in marked.
  std::vector<int> alphaOf(static_cast<std::size_t>(area.right - area.left));
  for (int y = area.top; y < area.bottom; ++y) {
    std::fill(alphaOf.begin(), alphaOf.end(), -1);
    bool any = false;
    for (std::size_t m = 0; m < opacity_.size(); ++m) {
      const RECT r = Intersect(opacity_[m].Area, area);
      if (y < r.top || y >= r.bottom || r.right <= r.left) continue;
      // Later marks overwrite earlier ones, so where two overlap the last one asked for wins.
      std::fill(alphaOf.begin() + (r.left - area.left), alphaOf.begin() + (r.right - area.left), static_cast<int>(m));
      any = true;
    }
    if (!any) {
      apply(y, area.left, area.right, drawn, alpha == 255);
      continue;
    }
    // Neighbouring columns with the same index go in one call: a mark over columns 2 to 6 of a row
    // of 10 gives the runs 0 to 2, 2 to 6 and 6 to 10.
    for (int x = area.left; x < area.right;) {
      const int m = alphaOf[static_cast<std::size_t>(x - area.left)];
      int end = x + 1;
      while (end < area.right && alphaOf[static_cast<std::size_t>(end - area.left)] == m) ++end;
      if (m < 0)
        apply(y, x, end, drawn, alpha == 255);
      else
        apply(y, x, end, marked[static_cast<std::size_t>(m)], opacity_[static_cast<std::size_t>(m)].Alpha == 255);
      x = end;
    }
  }
}

// Works word by word: 60 to 130 sets 4 bits in word 0, all 64 in word 1 and 2 in word 2. A full
// word has its own case because shifting a 64-bit value by 64 is undefined.
void Surface::SetSolid(std::size_t from, std::size_t to, bool on) {
  while (from < to) {
    const std::size_t word = from >> 6, bit = from & 63;
    const std::size_t n = std::min<std::size_t>(64 - bit, to - from);
    const std::uint64_t mask = (n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1)) << bit;
    solid_[word] = on ? solid_[word] | mask : solid_[word] & ~mask;
    from += n;
  }
}

// ---- Hand-over ----

namespace {

// Windows before Vista have no hand-over of a part: there the whole picture goes every time.
using UpdateIndirect = BOOL(WINAPI*)(HWND, const UPDATELAYEREDWINDOWINFO*);

UpdateIndirect PartialHandOver() {
  static const UpdateIndirect call = User32Function<UpdateIndirect>("UpdateLayeredWindowIndirect");
  return call;
}

}  // namespace

bool Surface::HandOver(HWND hwnd, const POINT* position, const RECT* changed, const RECT* band) const {
  if (!composed_ || dc_ == nullptr) return false;
  const RECT all{0, 0, width_, height_};
  const RECT shown = band != nullptr ? Intersect(*band, all) : all;
  if (shown.right <= shown.left || shown.bottom <= shown.top) return false;
  SIZE size{shown.right - shown.left, shown.bottom - shown.top};
  POINT source{shown.left, shown.top};
  // The constant alpha of 255 changes nothing, so the per-pixel alpha alone decides.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  POINT dest{};
  if (position != nullptr) dest = *position;
  if (changed != nullptr) {
    // Cut to what the window shows, then moved to its origin: with a band of rows 100 to 200, a
    // change in rows 150 to 250 becomes rows 50 to 100. If nothing is left, the system is not
    // called and the window does not move either.
    RECT part = Intersect(*changed, shown);
    if (part.right <= part.left || part.bottom <= part.top) return true;  // nothing new to show
    // In the window's own coordinates.
    part = {part.left - shown.left, part.top - shown.top, part.right - shown.left, part.bottom - shown.top};
    if (UpdateIndirect update = PartialHandOver()) {
      UPDATELAYEREDWINDOWINFO info{};
      info.cbSize = sizeof info;
      // A null destination leaves the window where it is.
      info.pptDst = position != nullptr ? &dest : nullptr;
      info.psize = &size;
      info.hdcSrc = dc_;
      info.pptSrc = &source;
      info.pblend = &blend;
      info.dwFlags = ULW_ALPHA;
      info.prcDirty = &part;
      return update(hwnd, &info) != FALSE;
    }
  }
  // Reached without a changed part, or where the system lacks the partial call; everything the
  // window shows then goes over.
  return ::UpdateLayeredWindow(hwnd, nullptr, position != nullptr ? &dest : nullptr, &size, dc_, &source, 0, &blend,
                               ULW_ALPHA) != FALSE;
}

void Surface::CopyClient(HDC dc) const {
  const RECT c = ClientArea();
  ::BitBlt(dc, 0, 0, c.right - c.left, c.bottom - c.top, dc_, c.left, c.top, SRCCOPY);
}

// The client area is cut out of the DC's clip first, so the copy leaves the window's content
// alone. The exclusion stays on the caller's DC afterwards. Without a border nothing is copied.
void Surface::CopyFrame(HDC windowDc) const {
  const RECT c = ClientArea();
  ::ExcludeClipRect(windowDc, c.left, c.top, c.right, c.bottom);
  ::BitBlt(windowDc, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
}

// ---- The canvas ----

SurfaceCanvas::SurfaceCanvas(Surface& surface, const RECT& area)
    : s_(surface),
      clip_(Intersect(surface.ClientArea(), area)),
      dx_(surface.ClientArea().left),
      dy_(surface.ClientArea().top) {
  // Selecting a clip region copies it, so it can be deleted at once. The clip binds GDI's calls
  // only; code that writes pixels or marks directly has to cut to clip_ itself.
  HRGN rgn = ::CreateRectRgnIndirect(&clip_);
  ::SelectClipRgn(s_.dc_, rgn);
  ::DeleteObject(rgn);
  ::SetBkMode(s_.dc_, TRANSPARENT);
}

// Also runs when the painter throws, so the surface's DC does not keep the clip of an abandoned
// painting.
SurfaceCanvas::~SurfaceCanvas() { ::SelectClipRgn(s_.dc_, nullptr); }

void SurfaceCanvas::FillRect(const os::RECT& r, os::COLORREF color) {
  RECT d = Offset(r, dx_, dy_);
  ::SetDCBrushColor(s_.dc_, color);
  ::FillRect(s_.dc_, &d, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void SurfaceCanvas::DrawEdge(const os::RECT& r, os::Edge edge) {
  RECT d = Offset(r, dx_, dy_);
  ::DrawEdge(s_.dc_, &d, edge == os::Edge::Raised ? EDGE_RAISED : EDGE_SUNKEN, BF_RECT);
}

// One line of text centred in r, through draw(rect, format): the narrow or the wide call.
template <class Draw>
void SurfaceCanvas::DrawLine(const os::RECT& r, const os::FontDesc& font, bool disabled, const Draw& draw) {
  RECT d = Offset(r, dx_, dy_);
  HGDIOBJ old = ::SelectObject(s_.dc_, Fonts().Get(font));
  // Without DT_NOPREFIX an ampersand underlines the character after it, and a doubled one shows a
  // single ampersand.
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  if (disabled) {
    // Embossed, as disabled buttons show their text: a highlight one pixel down and right,
    // the shadow on top.
    RECT lit{d.left + 1, d.top + 1, d.right + 1, d.bottom + 1};
    ::SetTextColor(s_.dc_, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    draw(lit, format);
    ::SetTextColor(s_.dc_, ::GetSysColor(COLOR_BTNSHADOW));
  } else {
    ::SetTextColor(s_.dc_, font.Color);
  }
  draw(d, format);
  ::SelectObject(s_.dc_, old);
}

void SurfaceCanvas::DrawText(const os::RECT& r, std::string_view text, const os::FontDesc& font, bool disabled) {
  if (text.empty()) return;
  // The view need not end in a zero, so its length is passed, capped at what GDI's int can hold.
  int n = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
  DrawLine(r, font, disabled, [&](RECT& d, UINT format) { ::DrawTextA(s_.dc_, text.data(), n, &d, format); });
}

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is UTF-16 on Windows");

void SurfaceCanvas::DrawTextW(const os::RECT& r, std::u16string_view text, const os::FontDesc& font, bool disabled) {
  if (text.empty()) return;
  int n = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
  // The cast rests on the size assertion above. The length counts UTF-16 units, so a surrogate
  // pair counts as two.
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  DrawLine(r, font, disabled, [&](RECT& d, UINT format) { ::DrawTextW(s_.dc_, wide, n, &d, format); });
}

void SurfaceCanvas::DrawBitmap(int x, int y, const os::Bitmap& bmp, os::COLORREF transparent) {
  if (bmp.Width <= 0 || bmp.Height <= 0 ||
      bmp.Pixels.size() < static_cast<std::size_t>(bmp.Width) * static_cast<std::size_t>(bmp.Height))
    return;
  ::GdiFlush();  // the pixels are written directly: GDI's queued work goes first
  RECT area = Intersect(
      clip_, Offset({x, y, Clamp(static_cast<long long>(x) + bmp.Width), Clamp(static_cast<long long>(y) + bmp.Height)},
                    dx_, dy_));
  // The bitmap's unclipped origin in the picture, from which its own columns and rows are counted:
  // x = -3 with a border of 4 gives left 1, drawing starts at the clip's column 4, and that is
  // bitmap column 3.
  long long left = static_cast<long long>(x) + dx_, top = static_cast<long long>(y) + dy_;
  for (int wy = area.top; wy < area.bottom; ++wy) {
    auto by = static_cast<int>(wy - top);
    std::uint32_t* row = s_.bits_ + static_cast<std::size_t>(wy) * static_cast<std::size_t>(s_.width_);
    for (int wx = area.left; wx < area.right; ++wx) {
      os::COLORREF c = bmp.At(static_cast<int>(wx - left), by) & 0xFFFFFFu;
      // Pixels of the transparent colour leave what was drawn before. Both sides are compared
      // without their top byte.
      if (c != (transparent & 0xFFFFFFu)) row[wx] = ToPixel(c);
    }
  }
}

os::RECT SurfaceCanvas::ClipRect() const {
  return {clip_.left - dx_, clip_.top - dy_, clip_.right - dx_, clip_.bottom - dy_};
}

void SurfaceCanvas::MarkOpacity(const os::RECT& r, std::uint8_t alpha) {
  const RECT area = Intersect(clip_, Offset(r, dx_, dy_));
  // Kept in picture coordinates until ApplyAlpha runs after the painting. Empty marks are left
  // out, so they do not cost it the quick way for pictures without marks.
  if (area.right > area.left && area.bottom > area.top) s_.opacity_.push_back({area, alpha});
}

void SurfaceCanvas::MarkSolid(const os::RECT& r) {
  // Cutting to the clip keeps the bit indices inside the picture and away from parts not being
  // repainted. The bit matters only for pixels that still show the key colour when the alpha is
  // applied, so the order of marking and drawing is free.
  RECT area = Intersect(clip_, Offset(r, dx_, dy_));
  const auto w = static_cast<std::size_t>(s_.width_);
  for (int y = area.top; y < area.bottom; ++y)
    s_.SetSolid(y * w + static_cast<std::size_t>(area.left), y * w + static_cast<std::size_t>(area.right), true);
}

}  // namespace win32
