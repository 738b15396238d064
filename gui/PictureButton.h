// The picture button and the list that holds its pictures.
#pragma once

#include <string>
#include <vector>

#include "gui/Buttons.h"
#include "gui/Classes.h"
#include "gui/Graphics.h"

namespace gui {

class TLMDBitmapList : public TComponent {
 public:
  using TComponent::TComponent;

  int Count() const { return static_cast<int>(FItems.size()); }
  void Add(std::string name, TBitmap bitmap);
  // The picture at index (from 0); a bad index is a range fault.
  const TBitmap& Items(int index) const;
  const std::string& Names(int index) const;
  // Puts another picture at index, under the same name; a bad index is a range fault. The
  // buttons showing it are not told: they repaint when asked.
  void Replace(int index, TBitmap bitmap);

 private:
  struct Item {
    std::string Name;
    TBitmap Bitmap;
  };
  std::vector<Item> FItems;
};

enum class TButtonFaceStyle : std::uint8_t { sbNormal, sbAutosize, sbStretch };

// A button that shows a picture of its list; pixels of the face's transparent colour show what
// is underneath and pass a tap through.
class TLMDMMButton : public TPushControl {
 public:
  explicit TLMDMMButton(TComponent* owner);
  ~TLMDMMButton() override;

  TLMDBitmapList* ImageList() const { return FImageList; }
  void SetImageList(TLMDBitmapList* list);
  TLMDBitmapList* ButtonFaceImageList() const { return FButtonFaceImageList; }
  void SetButtonFaceImageList(TLMDBitmapList* list);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  bool AllowMouseOver() const { return FAllowMouseOver; }
  void SetAllowMouseOver(bool v) { FAllowMouseOver = v; }
  TButtonFaceStyle ButtonFaceStyle() const { return FButtonFaceStyle; }
  void SetButtonFaceStyle(TButtonFaceStyle v) { FButtonFaceStyle = v; }
  TColor FaceTransparentColor() const { return FFaceTransparentColor; }
  void SetFaceTransparentColor(TColor v) { FFaceTransparentColor = v; }

  bool HitSolid(int x, int y) const override;
  void Paint(os::Canvas& canvas, int x, int y) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  const TBitmap* Face() const;

  TLMDBitmapList* FImageList = nullptr;
  TLMDBitmapList* FButtonFaceImageList = nullptr;
  int FImageIndex = 0;
  bool FAllowMouseOver = true;
  TButtonFaceStyle FButtonFaceStyle = TButtonFaceStyle::sbNormal;
  TColor FFaceTransparentColor = clWhite;
};

// The overlay's picture: a glossy red ball on white, 31 by 31 pixels.
TBitmap MakeRedBallBitmap();
// The same ball with an amber ring on its rim: keys wait for a program that does not answer. Its
// white pixels are the ball's, so it takes taps where the ball does.
TBitmap MakeWaitingBallBitmap();
// The same size pixels square (1 to 1024).
TBitmap MakeWaitingBallBitmap(int size);
// The same ball size pixels square (1 to 1024), for a larger ball at a higher density.
TBitmap MakeRedBallBitmap(int size);
// The picture at percent of its brightness (0 to 100), pixels of colour keep left as they are:
// the transparent colour stays transparent, and no other pixel becomes it.
TBitmap DimmedBitmap(const TBitmap& picture, TColor keep, int percent);

}  // namespace gui
