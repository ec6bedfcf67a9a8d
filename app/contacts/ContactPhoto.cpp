#include "app/contacts/ContactPhoto.h"

#include "app/contacts/PicImpDialog.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"
#include "model/types/Contact.h"

#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

std::function<QString(QWidget* Owner, const QString& Filter)> ChoosePictureToOpen;
std::function<QString(QWidget* Owner, const QString& Name, const QString& Filter)> ChoosePictureToSave;

namespace
{
// The formats a photo may come in; their names are the same in every language.
const QString OpenFilter = QStringLiteral(
  "All pictures (*.png *.gif *.jpg *.jpeg *.bmp *.ico);;PNG (*.png);;GIF (*.gif);;JPG (*.jpg);;JPEG (*.jpeg);;"
  "BMP (*.bmp);;ICO (*.ico)");

QString SaveFilterOf(const QByteArray& Format)
{
  return QStringLiteral("%1 (*.%2)").arg(QString::fromLatin1(Format).toUpper(), QString::fromLatin1(Format));
}
}  // namespace

bool LoadContactPhoto(QWidget* Owner, const QString& Title, TContact& Contact)
{
  const QString FileName =
    ChoosePictureToOpen
      ? ChoosePictureToOpen(Owner, OpenFilter)
      : QFileDialog::getOpenFileName(Owner, Title, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                     OpenFilter);
  if (FileName.isEmpty())
    return false;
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
    return false;
  }
  const TRect Crop = ImportPicture(Picture, Owner);
  if (Crop.Width() <= 0 || Crop.Height() <= 0)
    return false;
  Contact.SetPicture(&Picture);
  Contact.SetImageCropRect(Crop);
  return true;
}

void SaveContactPhoto(QWidget* Owner, const QString& Title, TContact& Contact)
{
  if (!Contact.HasPicture())
    return;
  const TPicture& Picture = Contact.GetPicture();
  const QString Name = QStringLiteral("%1.%2").arg(Contact.FSubject.isEmpty() ? QStringLiteral("photo") : Contact.FSubject,
                                                   QString::fromLatin1(Picture.Format()));
  const QString Filter = SaveFilterOf(Picture.Format());
  const QString FileName =
    ChoosePictureToSave
      ? ChoosePictureToSave(Owner, Name, Filter)
      : QFileDialog::getSaveFileName(Owner, Title,
                                     QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + '/' + Name,
                                     Filter);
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
