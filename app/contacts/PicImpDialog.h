#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "app/contacts/AvatarCrop.h"
#include "foundation/core/Rect.h"

class QPushButton;
class TPicture;

// The preview of TPicImpDialog: the chosen square faded, the avatar's circle in full colour
// inside it. Dragging with the mouse slides the picture under the square.
class TPicImpPreview : public QWidget
{
  Q_OBJECT

public:
  TPicImpPreview(const TPicture& Picture, QWidget* Parent);

  // The square as it stands now, for the preview's current size and the drag so far.
  TAvatarCrop Crop() const;
  QPoint PixOffset() const { return FPixOffset; }
  // Draws the current crop into Rect of the painter: the circle inset by 7 pixels (at 96 dpi)
  // when Round, else the whole square.
  void DrawAva(QPainter& Painter, const QRect& Rect, bool Round);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  // The picture scaled so that its shorter side is the preview's; made once, as a drag
  // repaints many times a second and scaling a large photo each time would lag behind it.
  const QImage& Icon(const TAvatarCrop& Crop);

  const TPicture& FPicture;
  bool FDragging = false;
  QPoint FInitPos;
  QPoint FInitPixOffset;
  QPoint FPixOffset;
  QImage FIcon;
};

// Chooses the square of a picture that is not square which the contact's round avatar shows.
class TPicImpDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TPicImpDialog(const TPicture& Picture, QWidget* Owner);

  TPicImpPreview* PicPB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void PlaceControls();
};

// The square of the picture, in its own pixels, that the avatar shows: the whole picture when
// it is square (without asking), else the one the user chose in TPicImpDialog. An empty
// rectangle when the user cancelled or the picture is empty.
TRect ImportPicture(const TPicture& Picture, QWidget* Owner = nullptr);

// Shows the dialog and returns its modal result; tests answer it here instead of a user.
extern std::function<int(TPicImpDialog&)> RunPicImpDialog;
