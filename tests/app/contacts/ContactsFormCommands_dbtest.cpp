/*
 * Drives the contacts form's delete, cut, copy, paste, undo and print commands and the end row's
 * menu against a real database. The usual path is to store contacts and groups, open the form,
 * make the contacts list or the groups tree active, select rows, call the command and wait for the
 * refill. Results are mostly read back through new lists, so they show what was stored and not
 * what the form still holds in memory. Questions go to a prompt object that gives prepared answers
 * and records what was asked. The clipboard is shared by the whole process, so a test must put its
 * own data there before it pastes.
 */
#include "ContactsFormFixture.h"
#include "app/contacts/ContactUndoKinds.h"
#include "TestPrompt.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Picture.h"
#include "model/items/ItemUtils.h"
#include "model/items/UndoStack.h"
#include "model/types/ContactClipData.h"
#include "relations/report/TableReport.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>

// The contacts view's item commands: delete with its questions, cut, copy and paste through the
// contacts' clipboard format, undo, and when the commands are enabled.
namespace
{
// GoogleTest builds a new object of this class for each test, so the texts and the prompt below
// start fresh every time.
class ContactsFormCommandsTest : public ContactsFormTest
{
protected:
  // The name must already be in IDs, so the contact has to be added first. The flag is set on a
  // list of its own and reaches the form only through the database.
  void SetReadOnly(const QString& Name)
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(IDs.at(Name)));
    Contacts.Items(0)->SetStatusReadOnly(true);
    Contacts.Items(0)->Store(false);
  }
  // The contacts the vault holds outside the trash, by first name, sorted.
  QStringList StoredNames()
  {
    // A new list for every call, so that nothing cached in the form can hide a missing or an extra
    // contact.
    TContactList Contacts(DB());
    Contacts.LoadAll();
    QStringList Names;
    for (int I = 0; I < Contacts.Count(); ++I)
      Names << Contacts.Items(I)->GetFieldByID(1);
    // Sorting makes the result independent of the load order; expected lists must therefore be
    // alphabetical. Duplicates stay in and would show.
    Names.sort();
    return Names;
  }
  // Works in two loads: the group first, for its member ids, then those ids as contacts, for their
  // names. The group must exist, because its first item is read at once.
  QStringList MemberNames(int64_t idGroup)
  {
    // The fourth argument makes this a list of groups, which the cast to TContactGroup below
    // relies on.
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(QString::number(idGroup));
    TContactList Members(DB());
    Members.Load(static_cast<TContactGroup*>(Groups.Items(0))->GetLoadedContacts().join(u','));
    QStringList Names;
    for (int I = 0; I < Members.Count(); ++I)
      Names << Members.Items(I)->GetFieldByID(1);
    Names.sort();
    return Names;
  }
  // The ids of the stored groups named Name.
  QList<int64_t> GroupsNamed(const QString& Name)
  {
    // Returns every match, because after a paste an old and a new group can carry the same name.
    // Groups have their name in field 80, contacts in field 1.
    TContactList Groups(DB(), 0, false, true);
    Groups.LoadAll();
    QList<int64_t> Found;
    for (int I = 0; I < Groups.Count(); ++I)
      if (Groups.Items(I)->GetFieldByID(80) == Name)
        Found << Groups.Items(I)->GetidItem();
    return Found;
  }
  // Counterpart of ContactsActive: afterwards the commands act on the selected groups. The enter
  // handler is called by hand, since Qt sends no focus event while the window is not active.
  void GroupsActive(const QString& Group)
  {
    FocusGroupRow(Group);
    Form->GroupsVT->setFocus();
    Form->GroupsVTEnter(true);
  }

  // The fixture's texts and those of the commands' questions.
  TTestLanguage CommandTexts{
    {27, 207, 208, 209, 213, 237, 239, 1899, 2304, 17043, 17044, 17045, 17046, 203, 215, 232, 235, 245, 17361},
    {{244, "N%1"}, {17040, "R%1"}, {2320, "%1?"}, {114, "&Copy"}}};
  // Takes its answers from MessageAnswers and collects the questions in Messages. With the texts
  // above, text 203 reads "T203", so a test can name a question by its number.
  TTestPrompt Prompt;
};

// Every round builds the same three contacts and one group, deletes with a prepared answer, then
// compares the questions, the stored contacts and the group's members.
TEST_F(ContactsFormCommandsTest, DeleteAsksAsTheGroupAndTheReadOnlyContactsSayAndDeletesOnlyWhatItMay)
{
  // Answers and Questions belong together: each case expects exactly one question and supplies one
  // answer for it.
  struct TCase
  {
    const char* Name;
    bool InGroup;               // the group's row focused, else the account's
    QStringList Selected;       // of Ann, Bob (in the group) and Rod (read-only)
    std::deque<int> Answers;
    QStringList Questions;
    QStringList Left;           // stored contacts afterwards
    QStringList Members;        // of the group afterwards
  };
  // The same answer means different things. No with the group's row focused takes Ann out of
  // Friends but keeps her stored; No without it changes nothing. In the mixed cases Rod survives
  // either answer: Yes removes Ann only, which leaves Bob and Rod stored and Bob alone in Friends.
  const TCase Cases[] = {
    {"group, No: out of the group only", true, {"Ann"}, {IDNO}, {"T203 T232"}, {"Ann", "Bob", "Rod"}, {"Bob"}},
    {"group, Cancel", true, {"Ann"}, {IDCANCEL}, {"T203 T232"}, {"Ann", "Bob", "Rod"}, {"Ann", "Bob"}},
    {"group, Yes", true, {"Ann"}, {IDYES}, {"T203 T232"}, {"Bob", "Rod"}, {"Bob"}},
    {"read-only alone: warned", false, {"Rod"}, {IDOK}, {"T215"}, {"Ann", "Bob", "Rod"}, {"Ann", "Bob"}},
    {"mixed, No", false, {"Ann", "Rod"}, {IDNO}, {"T245"}, {"Ann", "Bob", "Rod"}, {"Ann", "Bob"}},
    {"mixed, Yes", false, {"Ann", "Rod"}, {IDYES}, {"T245"}, {"Bob", "Rod"}, {"Bob"}},
    {"writable, No", false, {"Ann"}, {IDNO}, {"T203"}, {"Ann", "Bob", "Rod"}, {"Ann", "Bob"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // All rounds share one database; without this, StoredNames would also list the contacts of
    // earlier rounds, such as a second Bob.
    DB().ExecWriteSQL(1, "delete from Contacts", false);
    AddContact("Ann");
    AddContact("Bob");
    AddContact("Rod");
    // Stored before Open, so that the form loads Rod as read-only.
    SetReadOnly("Rod");
    const int64_t Friends = AddGroup("Friends", 1, 0, {"Ann", "Bob"});
    Open();
    if (Case.InGroup)
      FocusGroupRow("Friends");
    ContactsActive();
    SelectNames(Case.Selected);
    // Cleared right before the command, so that only the questions of this round are compared.
    Prompt.Messages.clear();
    Prompt.MessageAnswers = Case.Answers;
    Form->DeleteMIClick(true);
    WaitForFill();
    EXPECT_EQ(Prompt.Messages, Case.Questions);
    EXPECT_EQ(StoredNames(), Case.Left);
    EXPECT_EQ(MemberNames(Friends), Case.Members);
  }
}

// Copies two contacts, pastes them into an empty group and then pastes again, to show that the
// originals stay as they are and that the copies' numbers go on.
TEST_F(ContactsFormCommandsTest, CopiedContactsGoOutAsTextAndTheirFormatAndComeBackAsNumberedCopiesInTheFocusedGroup)
{
  AddContact("Ann");
  AddContact("Bob");
  const int64_t Friends = AddGroup("Friends");
  Open();
  ContactsActive();
  SelectNames({"Ann", "Bob"});
  ASSERT_TRUE(Form->CopyContToClipboard());
  // The clipboard owns this object, so it is read here, before anything else is put on the
  // clipboard.
  const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(Data, nullptr);
  EXPECT_TRUE(Data->hasFormat(CF_CONTACT));
  const QString Text = Data->text();
  // Looks for a run of 25 dashes in the text form; a longer run would match too.
  EXPECT_TRUE(Text.contains(QString(25, u'-'))) << Text.toStdString();
  EXPECT_TRUE(Text.contains("Ann") && Text.contains("Bob")) << Text.toStdString();

  // The paste goes into the focused group, so its row is focused first; the contacts list is then
  // made active again so that contacts are pasted.
  FocusGroupRow("Friends");
  ContactsActive();
  Form->PasteMIClick();
  WaitForFill();
  EXPECT_EQ(StoredNames(), QStringList({"Ann", "Ann (Copy 1)", "Bob", "Bob (Copy 1)"}));
  EXPECT_EQ(MemberNames(Friends), QStringList({"Ann (Copy 1)", "Bob (Copy 1)"}));
  // The pasted contacts are the list's selection.
  QStringList Selected;
  // The selection comes as one text of ids. Each is looked up in the form's own contacts, so the
  // copies must already be loaded there.
  for (const QString& ID : SplitIDs(Form->GetContactsSelection(false)))
    Selected << static_cast<TContact*>(Form->Contacts().FindItem(ID.toLongLong()))->GetFieldByID(1);
  Selected.sort();
  EXPECT_EQ(Selected, QStringList({"Ann (Copy 1)", "Bob (Copy 1)"}));

  // The clipboard still holds the same two contacts. "Ann (Copy 1)" is taken by now, so this paste
  // must give exactly one "Ann (Copy 2)".
  Form->PasteMIClick();
  WaitForFill();
  EXPECT_EQ(StoredNames().count(QStringLiteral("Ann (Copy 2)")), 1);
}

// The groups tree active: the data holds the selected groups with their sub-groups and every
// member, the text the selected groups and their direct members only; a paste after a cut gives
// groups whose members are the pasted contacts.
TEST_F(ContactsFormCommandsTest, CutGroupsComeBackFromThePasteWithThePastedContactsAsMembers)
{
  AddContact("Ann");
  AddContact("Bob");
  const int64_t Family = AddGroup("Family", 1, 0, {"Ann"});
  // Cousins hangs under Family, and Bob is a member of Cousins only; this tells the sub-group's
  // content from that of the selected group.
  const int64_t OldCousins = AddGroup("Cousins", 1, Family, {"Bob"});
  Open();
  GroupsActive("Family");
  ASSERT_TRUE(Form->CopyContToClipboard());
  const QString Text = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(Text.contains("Family") && Text.contains("Ann")) << Text.toStdString();
  EXPECT_FALSE(Text.contains("Cousins") || Text.contains("Bob")) << Text.toStdString();

  // Cut the contacts (they go for good), then the groups too.
  ContactsActive();
  // Focuses the tree's first row, so that Ann and Bob, who are in different groups, can be
  // selected together.
  FocusGroupRow(Form->GroupsVT->Model().OnGetText(*Form->GroupsVT->Model().Root().Children.front(), 0));
  ContactsActive();
  SelectNames({"Ann", "Bob"});
  // The groups' data is kept aside, because the cut below puts its own contacts on the clipboard.
  QByteArray GroupData;
  ASSERT_TRUE(LoadFromClipboard(GroupData, CF_CONTACT));
  Form->CutMIClick();
  WaitForFill();
  EXPECT_EQ(StoredNames(), QStringList());
  // Puts the groups' data back in place of the cut contacts, so that the paste has groups to
  // restore.
  CopyToClipboard(GroupData, CF_CONTACT, true);
  GroupsActive("Family");
  Form->PasteMIClick();
  WaitForFill();
  EXPECT_EQ(StoredNames(), QStringList({"Ann", "Bob"}));
  const QList<int64_t> Families = GroupsNamed("Family");
  const QList<int64_t> Cousins = GroupsNamed("Cousins");
  // Only the contacts were cut; the old groups are still stored, so each name must now be there
  // twice.
  ASSERT_EQ(Families.size(), 2);
  ASSERT_EQ(Cousins.size(), 2);
  // The pasted group is the one of the two whose id is not the old one.
  const int64_t NewFamily = Families[0] == Family ? Families[1] : Families[0];
  const int64_t NewCousins = Cousins[0] == OldCousins ? Cousins[1] : Cousins[0];
  EXPECT_EQ(MemberNames(NewFamily), QStringList({"Ann"}));
  EXPECT_EQ(MemberNames(NewCousins), QStringList({"Bob"}));
  // The pasted sub-group hangs under the pasted group.
  TContactList Groups(DB(), 0, false, true);
  Groups.LoadAll();
  int Under = 0;
  for (int I = 0; I < Groups.Count(); ++I)
    Under += Groups.Items(I)->GetidParent() == NewFamily ? 1 : 0;
  EXPECT_EQ(Under, 1);
}

// Cuts a contact that has a photo and a group, undoes it, and checks that the same contact returns
// and not merely one of the same name.
TEST_F(ContactsFormCommandsTest, UndoBringsCutContactsBackWithTheirIdsPhotosAndGroups)
{
  RegisterContactUndoKinds();  // as the module does
  const int64_t Ann = AddContact("Ann");
  AddContact("Bob");
  const int64_t Friends = AddGroup("Friends", 1, 0, {"Ann"});
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(Ann));
    // One solid colour, so that a single pixel is enough to recognise the picture later.
    QImage Image(4, 4, QImage::Format_RGB32);
    Image.fill(Qt::blue);
    TPicture Photo;
    Photo.SetImage(Image);
    Contacts.Items(0)->SetPicture(&Photo);
    Contacts.Items(0)->Store(false);
  }
  Open();
  ContactsActive();
  SelectNames({"Ann"});
  Form->CutMIClick();
  WaitForFill();
  EXPECT_EQ(StoredNames(), QStringList({"Bob"}));
  ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(CF_CONTACT));
  ASSERT_TRUE(Form->GetUndoStack()->CanUndo());

  Form->UndoExecute();
  WaitForFill();
  EXPECT_EQ(StoredNames(), QStringList({"Ann", "Bob"}));
  // Loading by the old id proves that the undo restored the id itself; a new contact named Ann
  // would not be found here.
  TContactList Back(DB());
  Back.Load(QString::number(Ann));
  ASSERT_EQ(Back.Count(), 1);
  ASSERT_TRUE(Back.Items(0)->HasPicture());
  EXPECT_EQ(Back.Items(0)->GetPicture().Image().pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(MemberNames(Friends), QStringList({"Ann"}));
  // The checks above read the database; this one asks whether the form's list has the row again.
  EXPECT_NE(Row(Ann), nullptr);
}

// Tries the edit limit on both sides, 15 and 16 contacts, and the paste action with foreign and
// with own clipboard data.
TEST_F(ContactsFormCommandsTest, EditTakesAtMostFifteenContactsAndPasteWantsTheContactsFormat)
{
  QStringList Names;
  // Names run from C00 to C15, padded to two digits so that their alphabetical order is also their
  // numeric one.
  for (int I = 0; I < 16; ++I)
    AddContact(Names.emplace_back(QStringLiteral("C%1").arg(I, 2, 10, QChar(u'0'))));
  OpenActive();
  ContactsActive();
  // The enabled state is worked out in UpdateActions, so it has to run before each look at an
  // action.
  const auto Enabled = [&](QAction* Action) {
    Form->UpdateActions();
    return Action->isEnabled();
  };
  SelectNames(Names.mid(0, 15));
  EXPECT_TRUE(Enabled(Form->EditAction));
  SelectNames(Names);
  EXPECT_FALSE(Enabled(Form->EditAction));
  // The limit holds for editing only: with the same 16 selected, copy and delete stay enabled.
  EXPECT_TRUE(Enabled(Form->CopyAction));
  EXPECT_TRUE(Enabled(Form->DeleteAction));

  CopyToClipboard(QStringLiteral("plain text"), true);
  EXPECT_FALSE(Enabled(Form->PasteAction));
  ASSERT_TRUE(Form->CopyContToClipboard());
  EXPECT_TRUE(Enabled(Form->PasteAction));
}

// Any program on the display may put data under the format.
TEST_F(ContactsFormCommandsTest, DataUnderTheFormatThatCannotBeReadIsRefusedWithAMessage)
{
  AddContact("Ann");
  Open();
  ContactsActive();
  // The length is given because the data contains zero bytes, at the first of which the
  // constructor would otherwise stop: five escaped bytes and seven letters make 12.
  CopyToClipboard(QByteArray("\x00\x05\x00\x00\x00garbage", 12), CF_CONTACT, true);
  Form->PasteMIClick();
  WaitForFill();
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].startsWith("T17361")) << Prompt.Messages[0].toStdString();
  EXPECT_EQ(StoredNames(), QStringList({"Ann"}));
}
}

namespace
{
// The row at the groups tree's end offers a new group and a new account of any kind.
TEST_F(ContactsFormCommandsTest, TheEndRowsMenuAddsAGroupOrOpensTheAddAccountsDialog)
{
  Open();
  int Groups = 0, Accounts = 0;
  // Counters take the place of the real handlers, so no dialog opens and each trigger can be
  // counted.
  Form->OnAddGroup = [&] { ++Groups; };
  Form->OnAddAccounts = [&] { ++Accounts; };
  auto* Menu = Form->findChild<QMenu*>("AddNewGroupPM");
  ASSERT_NE(Menu, nullptr);
  QStringList Names;
  for (QAction* Item : Menu->actions())
    Names << Item->objectName();
  EXPECT_EQ(Names, QStringList({"AC1", "AC2"}));
  Menu->findChild<QAction*>("AC2")->trigger();
  EXPECT_EQ(Accounts, 1);
  Menu->findChild<QAction*>("AC1")->trigger();
  EXPECT_EQ(Groups, 1);
}
}

namespace
{
// Print: the selected contacts as a table of the list's visible columns, or every listed one
// while at most one is selected; printed to a PDF file, another program reads it back.
TEST_F(ContactsFormCommandsTest, PrintTakesTheSelectionOrTheWholeListAsATableOfTheVisibleColumns)
{
  // Prints three times: a selection of three, a selection of one, then the three again for the
  // PDF.
  for (const char* Name : {"Ann", "Bob", "Cyd", "Dan"})
    AddContact(Name);
  Open();
  ContactsActive();
  // Collects the known names in row order, so comparing its result also checks the order of the
  // rows. Cells with other text are passed over.
  const auto Names = [](const TTableReport& Report) {
    QStringList Found;
    for (const auto& Row : Report.Rows)
      for (const TReportCell& Cell : Row)
        if (QStringList({"Ann", "Bob", "Cyd", "Dan"}).contains(Cell.Text))
          Found << Cell.Text;
    return Found;
  };
  TTableReport Printed;
  // Keeps the columns and rows of the latest print; each PrintExecute replaces those of the one
  // before.
  Form->OnPrintReport = [&](const TTableReport& Report) {
    Printed.Columns = Report.Columns;
    Printed.Rows = Report.Rows;
  };
  SelectNames({"Ann", "Cyd", "Dan"});
  Form->PrintExecute();
  EXPECT_EQ(Names(Printed), QStringList({"Ann", "Cyd", "Dan"}));
  int Visible = 0;
  for (int Column = 0; Column < Form->ContactsVT->header()->count(); ++Column)
    Visible += Form->ContactsVT->header()->isSectionHidden(Column) ? 0 : 1;
  EXPECT_EQ(int(Printed.Columns.size()), Visible);

  SelectNames({"Bob"});
  Form->PrintExecute();
  EXPECT_EQ(Names(Printed), QStringList({"Ann", "Bob", "Cyd", "Dan"}));
  // Names skips rows without a known name, so only the row count can reveal an extra one, such as
  // the list's new-contact row.
  EXPECT_EQ(Printed.Rows.size(), 4u) << "a row that is no contact was printed";

  // Printed again because Printed now holds the whole list, and the PDF is to lack Bob.
  SelectNames({"Ann", "Cyd", "Dan"});
  Form->PrintExecute();
  TempDir Dir;
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(Dir.File("contacts.pdf"));
  ASSERT_GE(Printed.Print(Printer), 1);
  QProcess Reader;
  // Needs pdftotext on the path. With -layout the text keeps its place on the page, and "-" sends
  // it to standard output, where it is read below.
  Reader.start("pdftotext", {"-layout", Dir.File("contacts.pdf"), "-"});
  ASSERT_TRUE(Reader.waitForFinished(20000));
  const QString Text = QString::fromUtf8(Reader.readAllStandardOutput());
  for (const TTableReport::TColumn& Column : Printed.Columns)
  {
    // A column whose header shows a picture prints the picture.
    if (Column.Image.isNull() && !Column.Caption.isEmpty())
    {
      EXPECT_TRUE(Text.contains(Column.Caption)) << Column.Caption.toStdString() << " in\n" << Text.toStdString();
    }
  }
  EXPECT_LT(Text.indexOf("Ann"), Text.indexOf("Cyd"));
  EXPECT_LT(Text.indexOf("Cyd"), Text.indexOf("Dan"));
  EXPECT_FALSE(Text.contains("Bob"));
}
}
