#include "app/contacts/ContEditDialog.h"

#include "app/contacts/PicImpDialog.h"
#include "controls/ContactAvatar.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/ContactList.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

// The avatar beside the names and the menu that loads, saves and clears the photo.

std::function<QString(QWidget* Owner, const QString& Filter)> ChoosePictureToOpen;
std::function<QString(QWidget* Owner, const QString& Name, const QString& Filter)> ChoosePictureToSave;

namespace
{
constexpr int ClearPhotoText = /*lang*/ 17;
constexpr int LoadPhotoText = /*lang*/ 18;
constexpr int SavePhotoText = /*lang*/ 19;
constexpr int AvatarSide = 64;
constexpr int AvatarMargin = 8;
// The formats a photo may come in; their names are the same in every language.
const QString OpenFilter = QStringLiteral(
  "All pictures (*.png *.gif *.jpg *.jpeg *.bmp *.ico);;PNG (*.png);;GIF (*.gif);;JPG (*.jpg);;JPEG (*.jpeg);;"
  "BMP (*.bmp);;ICO (*.ico)");

QString SaveFilterOf(const QByteArray& Format)
{
  return QStringLiteral("%1 (*.%2)").arg(QString::fromLatin1(Format).toUpper(), QString::fromLatin1(Format));
}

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
  Painter.fillRect(Rect, palette().color(QPalette::Window));
  // Faded while the mouse is over it, so that the user sees it can be clicked.
  Painter.setOpacity((FAvaHot ? 127 : 254) / 255.0);
  Painter.setRenderHint(QPainter::Antialiasing);
  DrawAva(Contact(), Painter, Rect);
}

void TContEditDialog::ContAvaPBMouseUp(QMouseEvent* Event)
{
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
  if (ReadOnlyCB->isChecked() || Locked())
    return;
  const QString FileName =
    ChoosePictureToOpen ? ChoosePictureToOpen(this, OpenFilter)
                        : QFileDialog::getOpenFileName(
                            this, PhotoLoadMI->text().remove('&').remove("..."),
                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), OpenFilter);
  if (FileName.isEmpty())
    return;
  // The file is read and checked before the crop dialog paints it: a damaged or oversized
  // file is named in a message and the photo stays as it was.
  TPicture Picture;
  try
  {
    PictureLoadFromFile(Picture, FileName);
  }
  catch (const EInvalidGraphic& Error)
  {
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  const TRect Crop = ImportPicture(Picture, this);
  if (Crop.Width() <= 0 || Crop.Height() <= 0)
    return;
  Contact().SetPicture(&Picture);
  Contact().SetImageCropRect(Crop);
  ContAvaPB->update();
  PhotoSaveMI->setEnabled(true);
  FPhotoChanged = true;
}

void TContEditDialog::PhotoSaveMIClick()
{
  if (!Contact().HasPicture())
    return;
  const TPicture& Picture = Contact().GetPicture();
  const QString Name = QStringLiteral("%1.%2").arg(
    Contact().FSubject.isEmpty() ? QStringLiteral("photo") : Contact().FSubject, QString::fromLatin1(Picture.Format()));
  const QString Filter = SaveFilterOf(Picture.Format());
  const QString FileName =
    ChoosePictureToSave ? ChoosePictureToSave(this, Name, Filter)
                        : QFileDialog::getSaveFileName(
                            this, PhotoSaveMI->text().remove('&').remove("..."),
                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + '/' + Name, Filter);
  if (FileName.isEmpty())
    return;
  // The file as it was loaded, in its own format, so nothing is lost by decoding it again.
  // Written aside and put in place whole: a failed write leaves no cut file under the name.
  const QByteArray Bytes = Picture.SaveToBytes();
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
    PromptMessageBox(QStringLiteral("%1\n%2").arg(FileName, File.errorString()), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
}

void TContEditDialog::PhotoClearMIClick()
{
  if (ReadOnlyCB->isChecked() || Locked())
    return;
  Contact().SetPicture(nullptr);
  Contact().SetImageCropRect(TRect{});
  ContAvaPB->update();
  PhotoSaveMI->setEnabled(false);
  FPhotoChanged = true;
}
