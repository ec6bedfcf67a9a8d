/*
 * Shows the contact's photo beside the names and offers a menu to load, save or clear it. The
 * avatar widget hands its painting back to the dialog, which draws from the contact and the hover
 * flag, so a change of either needs an update() to be seen. Loading and clearing change the
 * contact held by the window and set FPhotoChanged; both are refused while the contact is locked
 * or the read-only box is ticked.
 */
#include "app/contacts/ContEditDialog.h"

#include "app/contacts/ContactPhoto.h"
#include "controls/ContactAvatar.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/ContactList.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

// The avatar beside the names and the menu that loads, saves and clears the photo.

namespace
{
constexpr int ClearPhotoText = /*lang*/ 17;
constexpr int LoadPhotoText = /*lang*/ 18;
constexpr int SavePhotoText = /*lang*/ 19;
constexpr int AvatarSide = 64;
constexpr int AvatarMargin = 8;

// Forwards its paint event to a callback, which lets the dialog draw with its own state. The
// callback opens a QPainter on this widget, which Qt allows only during the paint event, so it
// must not be called from elsewhere.
class TAvatarBox : public QWidget
{
public:
  TAvatarBox(QWidget* Parent, std::function<void()> Paint) : QWidget(Parent), FPaint(std::move(Paint)) {}

protected:
  void paintEvent(QPaintEvent*) override { FPaint(); }

private:
  std::function<void()> FPaint;
};
}  // namespace

QWidget* TContEditDialog::CreatePhotoPanel(QWidget* Parent, QWidget* Names)
{
  auto* PhotoPan = new QWidget(Parent);
  PhotoPan->setObjectName("PhotoPan");
  auto* Layout = new QHBoxLayout(PhotoPan);
  Layout->setContentsMargins(0, 0, 0, 0);
  // The names take all spare width, while the avatar keeps its fixed size; the stretch below it
  // holds it at the top when the names section grows taller.
  Layout->addWidget(Names, 1);
  ContAvaPB = new TAvatarBox(PhotoPan, [this] { ContAvaPBPaint(); });
  ContAvaPB->setObjectName("ContAvaPB");
  ContAvaPB->setFixedSize(SPix(AvatarSide), SPix(AvatarSide));
  ContAvaPB->setCursor(Qt::PointingHandCursor);
  ContAvaPB->installEventFilter(this);
  auto* AvaColumn = new QVBoxLayout;
  const int Margin = SPix(AvatarMargin);
  AvaColumn->setContentsMargins(Margin, Margin, Margin, Margin);
  AvaColumn->addWidget(ContAvaPB);
  AvaColumn->addStretch();
  Layout->addLayout(AvaColumn);

  PhotoPM = new QMenu(this);
  PhotoPM->setObjectName("PhotoPM");
  PhotoLoadMI = PhotoPM->addAction(QString());
  PhotoLoadMI->setObjectName("PhotoLoadMI");
  // The entries are created without text and carry the negated text id as their tag.
  SetTag(PhotoLoadMI, -LoadPhotoText);
  PhotoPM->setDefaultAction(PhotoLoadMI);
  PhotoSaveMI = PhotoPM->addAction(QString());
  PhotoSaveMI->setObjectName("PhotoSaveMI");
  SetTag(PhotoSaveMI, -SavePhotoText);
  PhotoClearMI = PhotoPM->addAction(QString());
  PhotoClearMI->setObjectName("PhotoClearMI");
  SetTag(PhotoClearMI, -ClearPhotoText);
  connect(PhotoPM, &QMenu::aboutToShow, this, [this] { PhotoPMPopup(); });
  connect(PhotoLoadMI, &QAction::triggered, this, [this] { PhotoLoadMIClick(); });
  connect(PhotoSaveMI, &QAction::triggered, this, [this] { PhotoSaveMIClick(); });
  connect(PhotoClearMI, &QAction::triggered, this, [this] { PhotoClearMIClick(); });
  return PhotoPan;
}

void TContEditDialog::ContAvaPBPaint()
{
  QPainter Painter(ContAvaPB);
  const QRect Rect = ContAvaPB->rect();
  // Painted before the opacity is set, so only the avatar fades: 127/255 is about half, 254/255
  // almost solid.
  Painter.fillRect(Rect, palette().color(QPalette::Window));
  // Faded while the mouse is over it, so that the user sees it can be clicked.
  Painter.setOpacity((FAvaHot ? 127 : 254) / 255.0);
  Painter.setRenderHint(QPainter::Antialiasing);
  DrawAva(Contact(), Painter, Rect);
}

void TContEditDialog::ContAvaPBMouseUp(QMouseEvent* Event)
{
  // With a photo, any mouse button opens the menu; without one, only the left button does
  // something, going straight to loading.
  if (Contact().HasPicture())
    PhotoPM->popup(Event->globalPosition().toPoint());
  else if (Event->button() == Qt::LeftButton)
    PhotoLoadMIClick();
}

void TContEditDialog::PhotoPMPopup()
{
  PhotoSaveMI->setEnabled(Contact().HasPicture());
  PhotoClearMI->setEnabled(Contact().HasPicture() && !ReadOnlyCB->isChecked() && !Locked());
}

void TContEditDialog::PhotoLoadMIClick()
{
  // Checked here as well, because a click on an empty avatar comes without the menu, and the menu
  // does not disable this entry.
  if (ReadOnlyCB->isChecked() || Locked())
    return;
  // The menu text serves as the title without its key mark and dots: "&Load photo..." becomes
  // "Load photo". When no photo was taken, the flag and the avatar stay as they were.
  if (!LoadContactPhoto(this, PhotoLoadMI->text().remove('&').remove("..."), Contact()))
    return;
  ContAvaPB->update();
  PhotoSaveMI->setEnabled(true);
  FPhotoChanged = true;
}

void TContEditDialog::PhotoSaveMIClick()
{
  SaveContactPhoto(this, PhotoSaveMI->text().remove('&').remove("..."), Contact());
}

void TContEditDialog::PhotoClearMIClick()
{
  if (ReadOnlyCB->isChecked() || Locked())
    return;
  Contact().SetPicture(nullptr);
  // The crop rectangle belongs to the picture, so it is emptied together with it.
  Contact().SetImageCropRect(TRect{});
  ContAvaPB->update();
  PhotoSaveMI->setEnabled(false);
  FPhotoChanged = true;
}
