/*
 * Runs the contact editor's photo commands against a test vault, with the file and crop dialogs
 * replaced by hooks that answer at once. A test sets the answers in the fixture's fields, triggers
 * a command by a click or a direct call, then looks at the recorded filters, the crop dialog count
 * and the editor's own state. After a save it reads the photo back through a separate contact list
 * or by SQL. The pictures come from ImageMagick and live in the fixture's temporary directory.
 */
#include "app/contacts/ContEditDialog.h"

#include "ContEditFixture.h"
#include "FirebirdTools.h"
#include "app/contacts/PicImpDialog.h"
#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"

#include <QAction>
#include <QBuffer>
#include <QtEndian>
#include <zlib.h>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using namespace ZelkTest;

// The contact editor's photo: the avatar's clicks, loading a photo through the crop dialog,
// saving it in its own format, clearing it, and what the vault holds after a save.
namespace
{
// The answers stay in force from one command to the next, and the recorded filters and counts pile
// up, so a test clears or sets them again between steps.
class ContEditPhotoTest : public ContEditFixture
{
protected:
  void SetUp() override
  {
    ContEditFixture::SetUp();
    ChoosePictureToOpen = [this](QWidget*, const QString& Filter) {
      FFilters << Filter;
      return FOpenAnswer;
    };
    ChoosePictureToSave = [this](QWidget*, const QString& Name, const QString& Filter) {
      FFilters << Name + " " + Filter;
      return FSaveAnswer;
    };
    // No event loop runs here: the drag, if there is one, is played on the dialog's picture first,
    // and then the prepared answer is returned as if the user had pressed the button.
    RunPicImpDialog = [this](TPicImpDialog& Dialog) {
      ++FCropDialogs;
      // A zero offset means no drag, which leaves the crop where the dialog first put it.
      if (!FDrag.isNull())
      {
        const auto Send = [&](QEvent::Type Type, QPoint At) {
          QMouseEvent Event(Type, QPointF(At), QPointF(Dialog.PicPB->mapToGlobal(At)), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(Dialog.PicPB, &Event);
        };
        Send(QEvent::MouseButtonPress, {150, 150});
        Send(QEvent::MouseMove, QPoint(150, 150) + FDrag);
        Send(QEvent::MouseButtonRelease, QPoint(150, 150) + FDrag);
      }
      return FCropAnswer;
    };
  }
  void TearDown() override
  {
    // The hooks capture this fixture, so left in place they would call into a destroyed object in
    // a later test.
    ChoosePictureToOpen = nullptr;
    ChoosePictureToSave = nullptr;
    RunPicImpDialog = nullptr;
    ContEditFixture::TearDown();
  }

  // A picture made by another program, so that the editor reads a file it did not write.
  QString Magick(const QString& Name, const QStringList& Arguments)
  {
    const QString Convert = QStandardPaths::findExecutable("convert");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this method
    // returns one.
    EXPECT_FALSE(Convert.isEmpty()) << "ImageMagick is missing: scripts/install-deps --test";
    const QString File = FDir.File(Name);
    // The target file comes last on the command line, and its extension picks the format that
    // convert writes.
    EXPECT_EQ(QProcess::execute(Convert, Arguments + QStringList{File}), 0);
    return File;
  }
  // The size is part of the file name, so gradients of different sizes do not overwrite each
  // other.
  QString Gradient(const QString& Size = "600x300") { return Magick("p" + Size + ".png", {"-size", Size, "gradient:"}); }

  // Sends the events straight to the widget, so it also works on an editor that was never shown.
  // The release reports no button held, as Qt does once the last one is up.
  static void Click(QWidget& Widget, Qt::MouseButton Button)
  {
    const QPoint At = Widget.rect().center();
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(At), QPointF(Widget.mapToGlobal(At)), Button, Button,
                      Qt::NoModifier);
    QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(At), QPointF(Widget.mapToGlobal(At)), Button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&Widget, &Press);
    QApplication::sendEvent(&Widget, &Release);
  }

  // The stored contact's picture and crop, read as a new window would.
  std::pair<QSize, TRect> StoredPhoto(int64_t idContact)
  {
    // A list of its own makes the values come from the database and not from the editor's contact
    // in memory.
    TContactList Contacts(DB());
    Contacts.Load(QString::number(idContact));
    // Without exactly one contact that has a picture the result is an invalid size and an empty
    // crop, which equals none of the expected pairs.
    if (Contacts.Count() != 1 || !Contacts.Items(0)->HasPicture())
      return {};
    TContact& C = *Contacts.Items(0);
    const TPicture& Picture = C.GetPicture();
    return {QSize(Picture.Width(), Picture.Height()), C.GetImageCropRect()};
  }

  TempDir FDir;
  QString FOpenAnswer;
  QString FSaveAnswer;
  // An open adds its filter, a save adds the suggested name, a space and the filter.
  QStringList FFilters;
  int FCropAnswer = IDOK;
  QPoint FDrag;
  int FCropDialogs = 0;
};

TEST_F(ContEditPhotoTest, ALoadedPhotoIsCroppedStoredAndSavedInItsOwnFormat)
{
  const int64_t id = NewContact("Ann");
  TContEditDialog* Dialog = Open(id);
  EXPECT_FALSE(Dialog->PhotoSaveMI->isEnabled() && Dialog->Contact().HasPicture());
  FOpenAnswer = Gradient();
  Click(*Dialog->ContAvaPB, Qt::LeftButton);
  EXPECT_EQ(FFilters, QStringList{"All pictures (*.png *.gif *.jpg *.jpeg *.bmp *.ico);;PNG (*.png);;GIF (*.gif);;"
                                  "JPG (*.jpg);;JPEG (*.jpeg);;BMP (*.bmp);;ICO (*.ico)"});
  EXPECT_EQ(FCropDialogs, 1);
  EXPECT_TRUE(Dialog->PhotoChanged());
  EXPECT_TRUE(Dialog->PhotoSaveMI->isEnabled());
  ASSERT_TRUE(Dialog->Save());
  EXPECT_FALSE(Dialog->PhotoChanged());
  // The crop starts as the largest centred square: 600x300 gives a side of 300 and a left edge of
  // (600 - 300) / 2 = 150, so it runs from 150 to 450.
  EXPECT_EQ(StoredPhoto(id), std::make_pair(QSize(600, 300), TRect{150, 0, 450, 300}));

  // Saved as the file it came from: the same bytes, so the same pixels.
  FFilters.clear();
  FSaveAnswer = FDir.File("saved.png");
  Dialog->PhotoSaveMIClick();
  EXPECT_EQ(FFilters, QStringList{"Ann.png PNG (*.png)"});
  EXPECT_EQ(ReadFile(FSaveAnswer), ReadFile(FOpenAnswer));
  EXPECT_EQ(QImage(FSaveAnswer).convertToFormat(QImage::Format_RGB32),
            QImage(FOpenAnswer).convertToFormat(QImage::Format_RGB32));

  // A portrait dragged to its end, as a JPEG.
  FOpenAnswer = Magick("tall.jpg", {"-size", "300x900", "gradient:red-blue"});
  // Far more than the picture can move, to show that the crop stops at the edge: dragging up
  // brings the lower part into view, and the square of 300 ends at 900 - 300 = 600.
  FDrag = QPoint(0, -1000);
  Dialog->PhotoLoadMIClick();
  ASSERT_TRUE(Dialog->Save());
  EXPECT_EQ(StoredPhoto(id), std::make_pair(QSize(300, 900), TRect{0, 600, 300, 900}));
  FSaveAnswer = FDir.File("saved.jpg");
  Dialog->PhotoSaveMIClick();
  // JPEG is lossy, so equal bytes show that the file was kept as loaded and not encoded again.
  EXPECT_EQ(ReadFile(FSaveAnswer), ReadFile(FOpenAnswer));
}

TEST_F(ContEditPhotoTest, AClearedPhotoLeavesThePictureColumnNull)
{
  const int64_t id = NewContact("Ann");
  TContEditDialog* Dialog = Open(id);
  FOpenAnswer = Gradient("200x200");
  Dialog->PhotoLoadMIClick();
  EXPECT_EQ(FCropDialogs, 0);  // a square photo is taken whole
  ASSERT_TRUE(Dialog->Save());
  EXPECT_EQ(StoredPhoto(id), std::make_pair(QSize(200, 200), TRect{0, 0, 200, 200}));
  Dialog->PhotoClearMIClick();
  EXPECT_FALSE(Dialog->PhotoSaveMI->isEnabled());
  EXPECT_TRUE(Dialog->PhotoChanged());
  ASSERT_TRUE(Dialog->Save());
  Dialog->close();
  Settle();
  const QString Vault = FSandbox.Path("data/contacts.zelk");
  // The vault is closed before its file is queried from outside the editor.
  FForm->DBClose(true);
  EXPECT_EQ(IsqlValue(Vault, QStringLiteral("select count(*) from ContactEditView where idContact=%1 and Picture is null;")
                               .arg(id)),
            "1");
  // Together with the count above this shows that the contact has a single row in the view, with
  // no second one still holding a picture.
  EXPECT_EQ(IsqlValue(Vault, QStringLiteral("select count(*) from ContactEditView where idContact=%1;").arg(id)), "1");
}

TEST_F(ContEditPhotoTest, ACancelledCropOrABadFileKeepsTheOldPhotoWithoutAQuestionOnClose)
{
  const int64_t id = NewContact("Ann");
  TContEditDialog* Dialog = Open(id);
  FOpenAnswer = Gradient();
  Dialog->PhotoLoadMIClick();
  ASSERT_TRUE(Dialog->Save());

  QByteArray Png = ReadFile(FOpenAnswer);
  QByteArray Huge = ReadFile(Magick("small.png", {"-size", "4x4", "xc:red"}));
  // The header's sides, and its checksum made right again, so that only the size is wrong.
  qToBigEndian<uint32_t>(30000, Huge.data() + 16);
  qToBigEndian<uint32_t>(30000, Huge.data() + 20);
  // In a PNG the header chunk's checksum covers its type and data, 4 + 13 = 17 bytes from offset
  // 12, and is stored right behind them at 12 + 17 = 29.
  qToBigEndian<uint32_t>(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Huge.constData() + 12), 17)), Huge.data() + 29);
  const struct
  {
    const char* Name;
    QByteArray Bytes;
    // Also tells the cases apart: only the readable picture is cancelled, so IDOK marks a file
    // that must fail before the crop dialog opens.
    int Crop;
  } Cases[] = {
    {"other.png", ReadFile(Gradient("300x900")), IDCANCEL},
    {"cut.png", Png.left(Png.size() / 2), IDOK},
    {"huge.png", Huge, IDOK},
    {"empty.png", QByteArray(), IDOK},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    FPrompt.Messages.clear();
    FCropDialogs = 0;
    WriteFile(FDir.File(Case.Name), Case.Bytes);
    FOpenAnswer = FDir.File(Case.Name);
    FCropAnswer = Case.Crop;
    Dialog->PhotoLoadMIClick();
    const bool Bad = Case.Crop == IDOK;
    EXPECT_EQ(FCropDialogs, Bad ? 0 : 1);
    // ASSERT, since the first message is read next and must exist.
    ASSERT_EQ(FPrompt.Messages.size(), Bad ? 1 : 0);
    if (Bad)
    {
      EXPECT_TRUE(FPrompt.Messages[0].contains(FOpenAnswer)) << FPrompt.Messages[0].toStdString();
    }
    EXPECT_FALSE(Dialog->PhotoChanged());
    // The cancelled picture is 300 wide, so 600 can only be the photo saved before the loop.
    EXPECT_EQ(Dialog->Contact().GetPicture().Width(), 600);
    EXPECT_EQ(Dialog->Contact().GetImageCropRect(), (TRect{150, 0, 450, 300}));
  }
  // A cancelled file dialog changes nothing either.
  FOpenAnswer.clear();
  Dialog->PhotoLoadMIClick();
  EXPECT_FALSE(Dialog->PhotoChanged());
  // The last bad file left its message here, which would be taken for a question on close.
  FPrompt.Messages.clear();
  Dialog->close();
  Settle();
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
  EXPECT_EQ(StoredPhoto(id), std::make_pair(QSize(600, 300), TRect{150, 0, 450, 300}));
}

TEST_F(ContEditPhotoTest, TheAvatarsClicksFollowWhetherThereIsAPhotoAndTheReadOnlyBox)
{
  TContEditDialog* Dialog = Open(NewContact("Ann"));
  Dialog->show();
  FOpenAnswer.clear();
  // Without a photo the right button does nothing, the left one asks for a file.
  Click(*Dialog->ContAvaPB, Qt::RightButton);
  EXPECT_TRUE(FFilters.isEmpty());
  EXPECT_FALSE(Dialog->PhotoPM->isVisible());
  Click(*Dialog->ContAvaPB, Qt::LeftButton);
  EXPECT_EQ(FFilters.size(), 1);
  FOpenAnswer = Gradient("50x50");
  Dialog->PhotoLoadMIClick();
  // With one, either button opens the menu.
  for (const Qt::MouseButton Button : {Qt::LeftButton, Qt::RightButton})
  {
    // Loading the photo recorded a filter. Emptied, the list shows that the click opened the menu
    // and not the file dialog.
    FFilters.clear();
    Click(*Dialog->ContAvaPB, Button);
    EXPECT_TRUE(FFilters.isEmpty());
    // Checked as soon as the click returns, so the menu must open without a loop of its own that
    // waits for a choice.
    EXPECT_TRUE(Dialog->PhotoPM->isVisible());
    EXPECT_TRUE(Dialog->PhotoSaveMI->isEnabled());
    EXPECT_TRUE(Dialog->PhotoClearMI->isEnabled());
    Dialog->PhotoPM->hide();
  }
  // The read-only box leaves saving the photo but neither loading nor clearing it.
  Dialog->ReadOnlyCB->setChecked(true);
  Click(*Dialog->ContAvaPB, Qt::LeftButton);
  EXPECT_TRUE(Dialog->PhotoSaveMI->isEnabled());
  EXPECT_FALSE(Dialog->PhotoClearMI->isEnabled());
  Dialog->PhotoPM->hide();
  FFilters.clear();
  // The handlers are called directly, past the disabled menu items, so they have to refuse by
  // themselves. The open answer still names a good picture that would otherwise load.
  Dialog->PhotoLoadMIClick();
  Dialog->PhotoClearMIClick();
  EXPECT_TRUE(FFilters.isEmpty());
  EXPECT_TRUE(Dialog->Contact().HasPicture());
}

TEST_F(ContEditPhotoTest, TheAvatarFadesWhileTheMouseIsOverIt)
{
  TContEditDialog* Dialog = Open(NewContact("Ann"));
  FOpenAnswer = Magick("red.png", {"-size", "40x40", "xc:red"});
  Dialog->PhotoLoadMIClick();
  Dialog->show();
  Settle();
  const auto Centre = [&] {
    // The middle pixel of a plain red picture is free of whatever the avatar draws at its edges.
    const QImage Shown = Dialog->ContAvaPB->grab().toImage();
    return QColor(Shown.pixel(Shown.width() / 2, Shown.height() / 2));
  };
  const QColor Window = Dialog->palette().color(QPalette::Window);
  const QColor Normal = Centre();
  EXPECT_GT(Normal.red(), 240);
  EXPECT_LT(Normal.green(), 15);
  QEvent Enter(QEvent::Enter);
  QApplication::sendEvent(Dialog->ContAvaPB, &Enter);
  const QColor Hovered = Centre();
  // Red has no green of its own, so an even blend leaves half the window's: a window green of 240
  // gives about 120.
  EXPECT_NEAR(Hovered.green(), Window.green() / 2, 4);  // half the window's colour shows through
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(Dialog->ContAvaPB, &Leave);
  EXPECT_EQ(Centre(), Normal);
}
}  // namespace
