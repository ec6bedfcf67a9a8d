/*
 * Lets the user slide a picture that is not square under a square and returns the part chosen, in
 * picture pixels. ImportPicture answers at once for empty and square pictures and otherwise runs
 * the dialog, whose preview turns the drag distance into FPixOffset. Crop derives the square from
 * that offset both for painting and for the result, so the two agree. The preview holds only a
 * reference to the picture, which must outlive the dialog.
 */
#include "app/contacts/PicImpDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

std::function<int(TPicImpDialog&)> RunPicImpDialog;

namespace
{
constexpr int CaptionText = /*lang*/ 647;
constexpr int PreviewSide = 300;
constexpr int ButtonsHeight = 40;
constexpr int CircleInset = 7;
}  // namespace

TPicImpPreview::TPicImpPreview(const TPicture& Picture, QWidget* Parent) : QWidget(Parent), FPicture(Picture)
{
  setObjectName("PicPB");
  setCursor(Qt::SizeAllCursor);
  // paintEvent fills the whole widget itself, so Qt need not clear the background before each
  // repaint.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TAvatarCrop TPicImpPreview::Crop() const
{
  return AvatarCropOf(QSize(FPicture.Width(), FPicture.Height()), size(), FPixOffset);
}

const QImage& TPicImpPreview::Icon(const TAvatarCrop& Crop)
{
  // The size alone decides whether the image is scaled again, since FPicture is bound once for the
  // widget's life.
  if (FIcon.isNull() || FIcon.size() != Crop.Scaled)
    FIcon = FPicture.Image()
              .convertToFormat(QImage::Format_ARGB32_Premultiplied)
              .scaled(Crop.Scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return FIcon;
}

void TPicImpPreview::DrawAva(QPainter& Painter, const QRect& Rect, bool Round)
{
  const TAvatarCrop Crop = this->Crop();
  if (Crop.WH <= 0)
    return;
  const QImage& Scaled = Icon(Crop);
  const QRect Source(Crop.SPos, QSize(Crop.WH, Crop.WH));
  Painter.save();
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (Round)
  {
    // Only the clip differs between the two modes: the image goes to the same Rect, so the
    // circle's content lines up with the faded square below it.
    const int Inset = SPix(this, CircleInset);
    QPainterPath Circle;
    Circle.addEllipse(QRectF(Rect.adjusted(Inset, Inset, -Inset, -Inset)));
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setClipPath(Circle);
  }
  Painter.drawImage(Rect, Scaled, Source);
  Painter.restore();
}

void TPicImpPreview::paintEvent(QPaintEvent*)
{
  QPainter Painter(this);
  const QRect Rect = rect();
  Painter.fillRect(Rect, palette().color(QPalette::Window));
  // The square goes down first at about half opacity; the second pass covers its middle in full
  // colour and leaves the corners faded.
  Painter.setOpacity(127.0 / 255.0);
  DrawAva(Painter, Rect, false);
  Painter.setOpacity(1.0);
  DrawAva(Painter, Rect, true);
}

void TPicImpPreview::mousePressEvent(QMouseEvent* Event)
{
  FDragging = true;
  FInitPos = Event->globalPosition().toPoint();
  FInitPixOffset = FPixOffset;
}

void TPicImpPreview::mouseMoveEvent(QMouseEvent* Event)
{
  if (!FDragging)
    return;
  // Measured from the press, not from the last move: pressed at x 100 with offset 5, a pointer at
  // x 130 gives offset 35.
  FPixOffset = FInitPixOffset + (Event->globalPosition().toPoint() - FInitPos);
  // Painted at once: a queued update would let a fast drag run ahead of what the user sees.
  repaint();
}

void TPicImpPreview::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }

TPicImpDialog::TPicImpDialog(const TPicture& Picture, QWidget* Owner) : TParentModalForm(Owner)
{
  setObjectName("PicImpDialog");
  SetTag(this, -CaptionText);
  PicPB = new TPicImpPreview(Picture, this);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  // Translated first: the buttons are as wide as their captions.
  SetLangStr(this);
  const int Side = SPix(PreviewSide);
  // Minimum and maximum height are equal, 340 at 96 dpi, while the width stays free to grow.
  setMinimumSize(Side, Side + SPix(ButtonsHeight));
  setMaximumHeight(Side + SPix(ButtonsHeight));
  resize(minimumSize());
  PicPB->resize(Side, Side);
  PlaceControls();
}

void TPicImpDialog::resizeEvent(QResizeEvent* Event)
{
  TParentModalForm::resizeEvent(Event);
  PlaceControls();
}

void TPicImpDialog::PlaceControls()
{
  // A window manager may widen the dialog to its title: the preview stays in the middle and
  // the buttons at the right.
  const int Side = PicPB->height();
  PicPB->move((width() - Side) / 2, 0);
  // Half of the height the buttons leave over in the strip goes above them, which centres them
  // below the preview.
  DialogLayout::PlaceButtons({OKBtn, CancelBtn}, width() - DialogLayout::Margin(),
                             Side + (SPix(ButtonsHeight) - DialogLayout::ButtonHeight({OKBtn, CancelBtn})) / 2);
}

TRect ImportPicture(const TPicture& Picture, QWidget* Owner)
{
  if (Picture.Empty())
    return {};
  if (Picture.Width() == Picture.Height())
    return TRect{0, 0, Picture.Width(), Picture.Height()};
  TPicImpDialog Dialog(Picture, Owner);
  const int Result = RunPicImpDialog ? RunPicImpDialog(Dialog) : Dialog.ShowParentModal();
  if (Result != IDOK)
    return {};
  return Dialog.PicPB->Crop().PictureRect;
}
