#include "gui/PictureButton.h"

#include <algorithm>
#include <cmath>

#include "rtl/Rtl.h"

namespace gui {

void TLMDBitmapList::Add(std::string name, TBitmap bitmap) { FItems.push_back({std::move(name), std::move(bitmap)}); }

const TBitmap& TLMDBitmapList::Items(int index) const {
  // For an empty list the upper bound is -1, so no index passes.
  rtl::InRange(index, 0, Count() - 1);
  return FItems[static_cast<std::size_t>(index)].Bitmap;
}

const std::string& TLMDBitmapList::Names(int index) const {
  rtl::InRange(index, 0, Count() - 1);
  return FItems[static_cast<std::size_t>(index)].Name;
}

void TLMDBitmapList::Replace(int index, TBitmap bitmap) {
  rtl::InRange(index, 0, Count() - 1);
  FItems[static_cast<std::size_t>(index)].Bitmap = std::move(bitmap);
}

TLMDMMButton::TLMDMMButton(TComponent* owner) : TPushControl(owner) { FColor = clDefault; }

TLMDMMButton::~TLMDMMButton() = default;

void TLMDMMButton::SetImageList(TLMDBitmapList* list) {
  // One list may serve in both roles; its notification is given up only when the other field no
  // longer needs it.
  if (FImageList != nullptr && FImageList != FButtonFaceImageList) RemoveFreeNotification(FImageList);
  FImageList = list;
  if (list != nullptr) FreeNotification(list);
  Invalidate();
}

void TLMDMMButton::SetButtonFaceImageList(TLMDBitmapList* list) {
  if (FButtonFaceImageList != nullptr && FButtonFaceImageList != FImageList)
    RemoveFreeNotification(FButtonFaceImageList);
  FButtonFaceImageList = list;
  if (list != nullptr) FreeNotification(list);
  Invalidate();
}

void TLMDMMButton::SetImageIndex(int index) {
  FImageIndex = index;
  Invalidate();
}

void TLMDMMButton::Notification(TComponent* component, TOperation operation) {
  TPushControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // Both fields are tested, without an else, because they may hold the same list.
  if (component == FImageList) FImageList = nullptr;
  if (component == FButtonFaceImageList) FButtonFaceImageList = nullptr;
}

const TBitmap* TLMDMMButton::Face() const {
  // The button face list wins whenever it is set: an index outside it gives no picture, even if
  // FImageList has one there.
  const TLMDBitmapList* list = FButtonFaceImageList != nullptr ? FButtonFaceImageList : FImageList;
  if (list == nullptr || FImageIndex < 0 || FImageIndex >= list->Count()) return nullptr;
  return &list->Items(FImageIndex);
}

bool TLMDMMButton::HitSolid(int x, int y) const {
  const TBitmap* face = Face();
  if (face == nullptr || !Visible()) return false;
  // The point must lie inside both the picture and the button, since either may be the larger;
  // this also keeps At within the pixels.
  if (x < 0 || y < 0 || x >= face->Width || y >= face->Height || x >= Width() || y >= Height()) return false;
  return face->At(x, y) != ColorToRGB(FFaceTransparentColor);
}

void TLMDMMButton::Paint(os::Canvas& canvas, int x, int y) {
  const TBitmap* face = Face();
  if (face == nullptr) return;
  // A pressed button shows its picture one pixel down and right, as a pushed face does.
  int d = Pressed() ? 1 : 0;
  canvas.DrawBitmap(rtl::SatAdd(x, d), rtl::SatAdd(y, d), *face, ColorToRGB(FFaceTransparentColor));
}

namespace {

// The ball drawn size pixels square: at 31 the picture as designed, larger ones the same ball
// with every length in proportion (a scale of 1 at 31 keeps the arithmetic exactly as it was).
TBitmap DrawRedBall(int kSize) {
  TBitmap bmp;
  bmp.Width = kSize;
  bmp.Height = kSize;
  bmp.Pixels.assign(static_cast<std::size_t>(kSize) * static_cast<std::size_t>(kSize), 0xFFFFFF);
  const double scale = kSize / 31.0;
  const double c = (kSize - 1) / 2.0;
  const double radius = 14.0 * scale;
  // Light from the upper left: a bright spot there, the rim darker.
  const double lx = c - 5.0 * scale, ly = c - 6.0 * scale;
  const double spotRadius = 6.0 * scale;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double dx = x - c, dy = y - c;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d > radius) continue;
      double shade = 1.0 - 0.55 * (d / radius);
      double hx = x - lx, hy = y - ly;
      double spot = std::max(0.0, 1.0 - std::sqrt(hx * hx + hy * hy) / spotRadius);
      double r = std::clamp(90.0 + 165.0 * shade + 60.0 * spot, 0.0, 255.0);
      double g = std::clamp(10.0 * shade + 230.0 * spot * spot, 0.0, 255.0);
      double b = std::clamp(10.0 * shade + 230.0 * spot * spot, 0.0, 255.0);
      auto R = static_cast<os::COLORREF>(r), G = static_cast<os::COLORREF>(g), B = static_cast<os::COLORREF>(b);
      os::COLORREF px = R | (G << 8) | (B << 16);
      // Never exactly white inside the ball, so the whole ball takes taps.
      if (px == 0xFFFFFF) px = 0xFEFEFE;
      bmp.Pixels[static_cast<std::size_t>(y * kSize + x)] = px;
    }
  }
  return bmp;
}

}  // namespace

TBitmap MakeRedBallBitmap() {
  // The same picture every time, and a thousand square roots to draw it: drawn once.
  static const TBitmap ball = DrawRedBall(31);
  return ball;
}

TBitmap MakeRedBallBitmap(int size) {
  if (size == 31) return MakeRedBallBitmap();
  return DrawRedBall(std::clamp(size, 1, 1024));
}

// The ring is the outer quarter of the radius at any size, as at 31.
static TBitmap DrawWaitingBall(int size) {
  TBitmap bmp = DrawRedBall(size);
  // Amber, since it stays apart from the red and from a map's colours when a look dims the ball.
  constexpr os::COLORREF kAmber = 0x00B4FF;  // RGB(255, 180, 0)
  const double c = (bmp.Width - 1) / 2.0;
  const double ring = 10.5 * size / 31.0;
  for (int y = 0; y < bmp.Height; ++y)
    for (int x = 0; x < bmp.Width; ++x) {
      os::COLORREF& px = bmp.Pixels[static_cast<std::size_t>(y * bmp.Width + x)];
      if (px == 0xFFFFFF) continue;
      const double dx = x - c, dy = y - c;
      if (dx * dx + dy * dy > ring * ring) px = kAmber;
    }
  return bmp;
}

TBitmap MakeWaitingBallBitmap() {
  // The outer quarter of the radius: wide enough to see at a glance on a 31-pixel ball, with the
  // red of the ball still in its middle.
  static const TBitmap ringed = DrawWaitingBall(31);
  return ringed;
}

TBitmap MakeWaitingBallBitmap(int size) {
  if (size == 31) return MakeWaitingBallBitmap();
  return DrawWaitingBall(std::clamp(size, 1, 1024));
}

TBitmap DimmedBitmap(const TBitmap& picture, TColor keep, int percent) {
  const os::COLORREF kept = ColorToRGB(keep) & 0xFFFFFFu;
  const auto p = static_cast<os::COLORREF>(std::clamp(percent, 0, 100));
  TBitmap out = picture;
  for (os::COLORREF& px : out.Pixels) {
    if ((px & 0xFFFFFFu) == kept) continue;
    os::COLORREF dim = 0;
    // Scales each channel by itself, rounding down: 255 at 35 percent gives 89. The bits above the
    // three channels end up zero.
    for (int shift = 0; shift < 24; shift += 8) dim |= (((px >> shift) & 0xFFu) * p / 100) << shift;
    // With black kept and 0 percent, every other pixel would turn black; it becomes 0x000001
    // instead.
    if (dim == kept) dim ^= 1;  // one step of red away: never the transparent colour
    px = dim;
  }
  return out;
}

}  // namespace gui
