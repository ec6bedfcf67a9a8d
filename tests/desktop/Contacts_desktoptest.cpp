#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/core/Picture.h"
#include "foundation/db/Database.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

// The contact editor as a user meets it once the settings offer contacts: opened from
// File > New by the menu's keys, typed field after field with Tab, saved with Ctrl+Enter, and
// resized down to its smallest and up to the whole screen.
namespace
{
class ContactsOnDesktop : public TVaultDesktop
{
protected:
  // The test vault with contacts offered, and the editor of a new contact opened from
  // File > New by the menu's keys.
  // Options: further settings of the Options section.
  TWindow OpenNewContact(std::initializer_list<std::pair<QString, QString>> Options = {})
  {
    StartWithTestVault();
    if (HasFatalFailure())
      return {};
    EXPECT_TRUE(EndVault());
    SetSetting("Options", "EnabledModules", "46");
    for (const auto& [Key, Value] : Options)
      SetSetting("Options", Key, Value);
    StartWithTestVault();
    if (HasFatalFailure())
      return {};
    Keys("alt+f n c");
    const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
    Pause(800);
    return editor;
  }

  // A point of the editor's client area given in the program's pixels at 100 %.
  QPoint At(const TWindow& Editor, int X, int Y) const
  {
    const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
    return Client(Editor).topLeft() + QPoint(int(X * Scale), int(Y * Scale));
  }

  // Saves the contact with Ctrl+Enter, ends the program and reads the contact the vault stored
  // last through DB.
  std::unique_ptr<TContactList> SaveAndReadBack(TDatabase& DB)
  {
    Keys("ctrl+Return");
    EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the editor stays open";
    EXPECT_TRUE(EndVault());
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    auto Contacts = std::make_unique<TContactList>(DB);
    Contacts->Load(QString::number(DB.ReadFieldAsInt64("select max(idContact) from ContactEditView")));
    return Contacts;
  }
};
// Where the avatar, the notes and the page buttons are in the editor's client area at its first
// size (in the program's pixels).
constexpr int AvatarX = 368, AvatarY = 150;
constexpr int NotesX = 619, NotesY = 365;
constexpr int MainTabX = 47, AllFieldsTabX = 128, RelatedTabX = 210, TabsY = 22;
// The middle of the attachment strip's empty part, from the client area's bottom right corner.
constexpr int StripFromRight = 200, StripFromBottom = 62;
}

TEST_F(ContactsOnDesktop, ANewContactIsTypedWithoutTheMouseAndKeptInTheVault)
{
  TWindow editor;
  ASSERT_NO_FATAL_FAILURE(editor = OpenNewContact());
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  Shot("editor");
  // The first name has the focus; the middle name and the company come before the phone.
  Type("Ada");
  Keys("Tab");
  Type("Lovelace");
  Keys("Tab Tab Tab");
  Type("+44 20 7946 0000");
  // The editor's layout starts as the contact list's: the mobile phone follows the phone.
  Keys("Tab Tab");
  Type("ada@example.org");
  // The street of the first address, on through its other four parts to the birthday, then its
  // reminder: the calendar button, the box (ticked with the space bar) and the days before.
  Keys("Tab");
  Type("Main St 5");
  Keys("Tab Tab Tab Tab Tab");
  const QString Birthday = FormatContactDate(TDateTime::FromQDate(QDate(1990, 5, 10)));
  Type(Birthday);
  Keys("Tab Tab space Tab");
  Type("3");
  Pause(300);
  Shot("typed");

  // Smallest and largest, every section stays within reach of the scroll bars.
  // Asked for less, the window stops at its minimum of 460 x 400 (in the program's pixels).
  Xdotool({"windowsize", "--sync", editor, "200", "150"});
  Pause(800);
  Shot("smallest");
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  EXPECT_NEAR(Client(editor).width(), 460 * Scale, 2);
  EXPECT_NEAR(Client(editor).height(), 400 * Scale, 2);
  // A double click on the title bar maximises.
  DoubleClickTitle(editor);
  ASSERT_TRUE(WaitUntil([&] { return Frame(editor).width() == Screen().width(); }, 5000)) << Frame(editor).width();
  Pause(800);
  Shot("maximised");
  EXPECT_TRUE(Screen().contains(Frame(editor)));

  TDatabase DB;
  const std::unique_ptr<TContactList> Saved = SaveAndReadBack(DB);
  TContactList& Contacts = *Saved;
  ASSERT_EQ(Contacts.Count(), 1);
  TContact* Contact = Contacts.Items(0);
  EXPECT_EQ(Contact->GetFieldByID(1), "Ada");
  EXPECT_EQ(Contact->GetFieldByID(2), "Lovelace");
  EXPECT_EQ(Contact->GetFieldByID(3), "+44 20 7946 0000");
  EXPECT_EQ(Contact->GetFieldByID(5), "ada@example.org");
  EXPECT_EQ(Contact->GetFieldByID(6), "Main St 5");
  EXPECT_EQ(Contact->GetFieldByID(15), Birthday);
  // The yearly reminder, 3 days before each birthday.
  EXPECT_EQ(DB.ReadFieldAsInteger("select count(*) from ReminderEditView where idField=15 and idTask=:P0",
                                  Contact->GetidItem()),
            20);
  const QDate First = DB.ReadFieldAsDateTime("select min(ShowTime) from ReminderEditView where idField=15 and idTask=:P0",
                                             Contact->GetidItem())
                        .ToQDate();
  EXPECT_EQ(First.addDays(3).month(), 5);
  EXPECT_EQ(First.addDays(3).day(), 10);
}

// A user whose regional formats are German types dates as German dates: the program reads them
// in the formats of the locale it was started in.
TEST_F(ContactsOnDesktop, UnderGermanRegionalFormatsADateIsTypedAsAGermanDate)
{
  SetEnvironment("LANG", "de_DE.UTF-8");
  TWindow editor;
  ASSERT_NO_FATAL_FAILURE(editor = OpenNewContact());
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  Type("Ada");
  // On to the birthday, as in the scenario above: day, month and year as Germans write them,
  // which the C formats read as a day without its year.
  Keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab");
  Type("10.05.1990");
  Keys("Tab");
  Pause(300);
  Shot("typed");
  TDatabase DB;
  const std::unique_ptr<TContactList> Saved = SaveAndReadBack(DB);
  TContactList& Contacts = *Saved;
  ASSERT_EQ(Contacts.Count(), 1);
  EXPECT_EQ(Contacts.Items(0)->GetFieldByID(1), "Ada");
  EXPECT_EQ(StrToContactDate(Contacts.Items(0)->GetFieldByID(15)).ToQDate().toString(Qt::ISODate), "1990-05-10")
    << Contacts.Items(0)->GetFieldByID(15).toStdString();
}

// The all-fields page as a user meets it: a field added through the tool bar with its name
// typed, its value typed, the page opened by its page button, a check list ticked from its
// row with the keyboard, the field list reordered with its buttons, and all of it saved.
TEST_F(ContactsOnDesktop, AFieldAddedTypedAndReorderedThroughTheAllFieldsPageIsKept)
{
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "46");
  {
    // A check list of the vault's own, the field before the one the user adds.
    TDatabase DB;
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    TContactFieldList Fields(DB, false);
    TContactField* Languages = Fields.Items(Fields.AddField("Languages", ftCheckList));
    for (const char* Value : {"English", "French", "German"})
      Languages->GetValues().Add(Value);
    Languages->Stamp();
    Fields.Store(false);
  }
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  Keys("alt+f n c");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  Pause(800);
  Type("Ada");
  // The tool bar's add-field command: the field dialog takes the name, Enter makes the field,
  // and its new row on the main page takes the value.
  Keys("alt+a");
  const TWindow fieldDialog = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(fieldDialog.isEmpty()) << "no field dialog";
  Pause(500);
  Type("Shoe size");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the field dialog stays open";
  Pause(300);
  Type("42");
  // The all-fields page by its page button, then larger, so the rows show with their controls.
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  Xdotool({"windowsize", "--sync", editor, QString::number(int(900 * Scale)), QString::number(int(740 * Scale))});
  Pause(500);
  const QRect client = Client(editor);
  Click(client.topLeft() + QPoint(int(AllFieldsTabX * Scale), int(TabsY * Scale)));
  Pause(800);
  Shot("all-fields");
  // The check list comes first in the vault's field order, so its row is the current one: its
  // button has the focus and Space opens it; Space ticks the first value and Enter answers OK.
  Keys("space");
  const TWindow checkList = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(checkList.isEmpty()) << "no check list";
  Pause(500);
  Shot("check-list");
  Keys("space Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the check list stays open";
  Pause(500);
  Shot("ticked");
  // The check list's row dragged by its name below the last name: the fields' order follows.
  const auto MoveTo = [&](QPoint To, const QStringList& Then) {
    Xdotool(QStringList{"mousemove", "--sync", QString::number(To.x()), QString::number(To.y())} + Then);
  };
  const QPoint DragFrom = client.topLeft() + QPoint(int(60 * Scale), int(114 * Scale));
  const QPoint DragTo = client.topLeft() + QPoint(int(60 * Scale), int(162 * Scale));
  MoveTo(DragFrom, {"mousedown", "1"});
  MoveTo((DragFrom + DragTo) / 2, {});
  MoveTo(DragTo, {});
  Pause(200);
  MoveTo(DragTo, {"mouseup", "1"});
  Pause(500);
  Shot("dragged");
  // The notes sit under the grid on this page: a tag typed into them shows in the bar above.
  // (Low enough for the whole window to stand on the screen at any scale.)
  Xdotool({"windowsize", "--sync", editor, QString::number(int(880 * Scale)), QString::number(int(480 * Scale))});
  Pause(800);
  Click(Client(editor).bottomLeft() + QPoint(int(300 * Scale), -int(100 * Scale)));
  Type("Wears #sneakers ");
  Pause(500);
  Shot("notes-under-grid");
  Xdotool({"windowsize", "--sync", editor, QString::number(int(600 * Scale)), QString::number(int(460 * Scale))});
  Pause(800);
  Shot("all-fields-small");
  Xdotool({"windowsize", "--sync", editor, QString::number(int(900 * Scale)), QString::number(int(740 * Scale))});
  Pause(500);
  // Back on the main page, the field list from the tool bar: the last field (the new one) moved
  // up with its button.
  Click(client.topLeft() + QPoint(int(MainTabX * Scale), int(TabsY * Scale)));
  Pause(500);
  Keys("alt+e");
  const TWindow list = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(list.isEmpty()) << "no field list";
  Pause(500);
  Keys("End");
  Shot("field-list");
  Keys("alt+u");
  Pause(300);
  Shot("field-list-moved");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the field list stays open";
  Pause(500);
  Shot("reordered");

  TDatabase DB;
  const std::unique_ptr<TContactList> Saved = SaveAndReadBack(DB);
  ASSERT_EQ(Saved->Count(), 1);
  TContact* Contact = Saved->Items(0);
  const TContactFieldList& Fields = Saved->GetFields();
  const int Shoe = Fields.IndexOfFieldByName("Shoe size");
  const int Languages = Fields.IndexOfFieldByName("Languages");
  ASSERT_GE(Shoe, 0);
  ASSERT_GE(Languages, 0);
  EXPECT_GT(Fields.Items(Shoe)->GetidField(), 9999);
  EXPECT_EQ(Contact->GetFieldByID(1), "Ada");
  EXPECT_EQ(Contact->GetFieldByID(Fields.Items(Shoe)->GetidField()), "42");
  EXPECT_EQ(Contact->GetFieldByID(Fields.Items(Languages)->GetidField()), "English");
  EXPECT_EQ(Contact->GetTags(), "sneakers");
  EXPECT_TRUE(Contact->GetNotesHTML().contains("Wears #sneakers")) << Contact->GetNotesHTML().toStdString();
  // Dragged below the first and last names.
  EXPECT_GT(Languages, Fields.IndexOfField(2));
  EXPECT_GT(Languages, Fields.IndexOfField(1));
  // The new field came last in the list, after the anniversary, and went up past it.
  EXPECT_LT(Shoe, Fields.IndexOfField(ContactField::Anniversary));
}

// A contact's photo and tags as a user gives them: the avatar clicked, the photo's path typed
// into the file dialog, the avatar's square dragged along the photo with the mouse and
// confirmed, a tag typed in the notes, and all of it saved with Ctrl+Enter.
TEST_F(ContactsOnDesktop, APhotoIsCroppedByDraggingAndATagTypedInTheNotesAndBothAreKept)
{
  TWindow editor;
  ASSERT_NO_FATAL_FAILURE(editor = OpenNewContact());
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  // A photo another program made, twice as wide as high.
  const QString Photo = Home() + "/portrait.png";
  const QString Convert = QStandardPaths::findExecutable("convert");
  ASSERT_FALSE(Convert.isEmpty()) << "ImageMagick is missing: scripts/install-deps --test";
  ASSERT_EQ(QProcess::execute(Convert, {"-size", "600x300", "gradient:navy-gold", Photo}), 0);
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
  // The editor may be active for a moment between the file dialog and the crop dialog.
  const TWindow crop = WaitForActiveWindowOtherThan(QStringList{files, editor});
  ASSERT_FALSE(crop.isEmpty()) << "no crop dialog; " << VaultState().toStdString();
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
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the crop dialog stays open";
  Pause(500);

  // A tag typed in the notes shows in the bar at once.
  Click(At(NotesX, NotesY));
  Type("Met at the #conference ");
  Pause(500);
  Shot("photo-and-tag");
  Xdotool({"windowsize", "--sync", editor, QString::number(int(460 * Scale)), QString::number(int(400 * Scale))});
  Pause(800);
  Shot("small");
  // The related-items page by its button, beside the two field pages.
  Click(At(RelatedTabX, TabsY));
  Pause(800);
  Shot("related");

  TDatabase DB;
  const std::unique_ptr<TContactList> Saved = SaveAndReadBack(DB);
  ASSERT_EQ(Saved->Count(), 1);
  TContact& Contact = *Saved->Items(0);
  EXPECT_EQ(Contact.GetFieldByID(1), "Ada");
  EXPECT_EQ(Contact.GetTags(), "conference");
  ASSERT_TRUE(Contact.HasPicture());
  EXPECT_EQ(Contact.GetPicture().Width(), 600);
  EXPECT_EQ(Contact.GetPicture().Height(), 300);
  EXPECT_EQ(Contact.GetImageCropRect(), (TRect{50, 0, 350, 300}));
}

// A file attached by keys: a click on the strip at the foot of the page gives it the keyboard,
// Insert asks for the file, whose path is typed, Enter attaches it; Ctrl+Enter saves the contact
// and its file with it.
TEST_F(ContactsOnDesktop, AFileAttachedByKeysIsKeptWithTheContact)
{
  TWindow editor;
  // This user keeps copies of files in the vault: the question offers that first.
  ASSERT_NO_FATAL_FAILURE(editor = OpenNewContact({{"AddAttachmentByDefault", "1"}}));
  ASSERT_FALSE(editor.isEmpty()) << "no contact editor; " << VaultState().toStdString();
  const QString Minutes = Home() + "/minutes.txt";
  {
    QFile File(Minutes);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("Agenda: the engine\n");
  }
  Type("Ada");
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const auto Strip = [&] {
    return Client(editor).bottomRight() - QPoint(int(StripFromRight * Scale), int(StripFromBottom * Scale));
  };
  ASSERT_NO_FATAL_FAILURE(AttachByKeys(editor, Strip(), Minutes));
  Shot("attached");
  // On the all-fields page the strip stands at the foot too.
  Click(At(editor, AllFieldsTabX, TabsY));
  Pause(800);
  Shot("attached-all-fields");
  Xdotool({"windowsize", "--sync", editor, QString::number(int(460 * Scale)), QString::number(int(400 * Scale))});
  Pause(800);
  Shot("attached-small");

  TDatabase DB;
  const std::unique_ptr<TContactList> Saved = SaveAndReadBack(DB);
  ASSERT_EQ(Saved->Count(), 1);
  const int64_t ID = Saved->Items(0)->GetidItem();
  EXPECT_EQ(Saved->Items(0)->GetFieldByID(1), "Ada");
  EXPECT_EQ(DB.ReadFieldAsUTF8String("select list(FileName) from AttachmentNameView where idParent=:P0", ID),
            "minutes.txt");
}
