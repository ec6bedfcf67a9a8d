#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/core/Picture.h"
#include "foundation/db/Database.h"
#include "model/types/ContactList.h"

#include <QProcess>
#include <QStandardPaths>

// A contact's photo and tags as a user gives them: the avatar clicked, the photo's path typed
// into the file dialog, the avatar's square dragged along the photo with the mouse and
// confirmed, a tag typed in the notes, and all of it saved with Ctrl+Enter.
namespace
{
class ContactPhotoOnDesktop : public TVaultDesktop
{
};
// Where the avatar and the notes are in the editor's client area at its first size (in the
// program's pixels).
constexpr int AvatarX = 368, AvatarY = 157;
constexpr int NotesX = 619, NotesY = 431;
}  // namespace

TEST_F(ContactPhotoOnDesktop, APhotoIsCroppedByDraggingAndATagTypedInTheNotesAndBothAreKept)
{
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "46");
  // A photo another program made, twice as wide as high.
  const QString Photo = Home() + "/portrait.png";
  const QString Convert = QStandardPaths::findExecutable("convert");
  ASSERT_FALSE(Convert.isEmpty()) << "ImageMagick is missing: scripts/install-deps --test";
  ASSERT_EQ(QProcess::execute(Convert, {"-size", "600x300", "gradient:navy-gold", Photo}), 0);
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  Keys("alt+f n c");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  Pause(800);
  Type("Ada");
  Shot("editor");
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const auto At = [&](int x, int y) { return Client(editor).topLeft() + QPoint(int(x * Scale), int(y * Scale)); };

  // The avatar, at the right of the names: a left click asks for the photo's file.
  Click(At(AvatarX, AvatarY));
  const TWindow files = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(files.isEmpty()) << "no file dialog; " << VaultState().toStdString();
  Pause(500);
  Shot("file-dialog");
  Type(Photo);
  Keys("Return");
  const TWindow crop = WaitForActiveWindowOtherThan(files);
  ASSERT_FALSE(crop.isEmpty() || crop == editor) << "no crop dialog; " << VaultState().toStdString();
  Pause(500);
  Shot("crop");
  // Dragged right by a third of the preview: the square moves a third towards the left edge.
  const QPoint Start = Client(crop).topLeft() + QPoint(int(150 * Scale), int(150 * Scale));
  const auto Move = [&](QPoint To, const QStringList& Then) {
    Xdotool(QStringList{"mousemove", "--sync", QString::number(To.x()), QString::number(To.y())} + Then);
  };
  Move(Start, {"mousedown", "1"});
  Move(Start + QPoint(int(50 * Scale), 0), {});
  Move(Start + QPoint(int(100 * Scale), int(20 * Scale)), {});
  Pause(300);
  Shot("crop-dragged");
  Move(Start + QPoint(int(100 * Scale), int(20 * Scale)), {"mouseup", "1"});
  Keys("Return");
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == editor; }, 5000)) << "the crop dialog stays open";
  Pause(500);

  // A tag typed in the notes shows in the bar at once.
  Click(At(NotesX, NotesY));
  Type("Met at the #conference ");
  Pause(500);
  Shot("photo-and-tag");
  Xdotool({"windowsize", "--sync", editor, QString::number(int(460 * Scale)), QString::number(int(400 * Scale))});
  Pause(800);
  Shot("small");

  Keys("ctrl+Return");
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 5000)) << "the editor stays open";
  ASSERT_TRUE(EndVault());
  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TContactList Contacts(DB);
  Contacts.Load(QString::number(DB.ReadFieldAsInt64("select max(idContact) from ContactEditView")));
  ASSERT_EQ(Contacts.Count(), 1);
  TContact& Contact = *Contacts.Items(0);
  EXPECT_EQ(Contact.GetFieldByID(1), "Ada");
  EXPECT_EQ(Contact.GetTags(), "conference");
  ASSERT_TRUE(Contact.HasPicture());
  EXPECT_EQ(Contact.GetPicture().Width(), 600);
  EXPECT_EQ(Contact.GetPicture().Height(), 300);
  EXPECT_EQ(Contact.GetImageCropRect(), (TRect{50, 0, 350, 300}));
}
