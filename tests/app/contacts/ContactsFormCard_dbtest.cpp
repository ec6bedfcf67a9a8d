/*
 * Drives the contacts form in card mode with real focus changes, key presses and clicks, and
 * compares the result with the vault. A test usually stores its contacts and fields first, then
 * opens the form with OpenActive and shows a contact with FocusContact, because the form is to
 * find the data when it loads. Stored and StoredTags read through a fresh list each time, so they
 * see what was written and not what a control displays. CardBuilds counts how often the card was
 * built, which tells a real rebuild from a mere new layout. Text editors store when they lose
 * focus, so timing and focus are part of most checks.
 */
#include "ContactFieldSupport.h"
#include "ContactsFormFixture.h"

#include "ShellOpenRecorder.h"
#include "TestClock.h"
#include "TestPrompt.h"
#include "controls/SearchEdit.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/LangTexts.h"
#include "foundation/ui/TagText.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>

// The card of card mode: which sections and rows it shows, its one or two columns, when it is
// built again, and what each of its controls stores.
namespace
{
constexpr int32_t Phone = 3;
constexpr int32_t EMail = 5;
// Serves both as the id of the field that carries the block's name and as the parent id shared by
// the block's parts.
constexpr int32_t StreetBlock = 6;

class ContactsFormCardTest : public ContactsFormTest
{
protected:
  // Set before a test opens the form, so that the form comes up in card mode.
  void SetUp() override { Params::Contacts.SplitMode = TContactsForm::ModeCards; }
  // Loads the contact anew from the vault. A contact that does not exist gives "<gone>", which
  // keeps it apart from one whose field is empty.
  QString Stored(int64_t ID, int32_t idField)
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(ID));
    return Contacts.Count() > 0 ? Contacts.Items(0)->GetFieldByID(idField) : QStringLiteral("<gone>");
  }
  // Group picks a list of groups in place of contacts, since the id alone does not say which list
  // to load. A missing item gives an empty string, just like an item without tags.
  QString StoredTags(int64_t ID, bool Group = false)
  {
    auto Contacts = Group ? std::make_unique<TContactList>(DB(), 0, false, true) : std::make_unique<TContactList>(DB());
    Contacts->Load(QString::number(ID));
    return Contacts->Count() > 0 ? Contacts->Items(0)->GetTags() : QString();
  }
  // Counts the rows not hidden themselves, or gives -1 if the whole section is hidden. isHidden
  // looks at the widget's own state, so the result does not depend on whether a parent is on
  // screen.
  int ShownRows(const char* Section)
  {
    int Count = 0;
    for (QWidget* Row : Form->CardRows(Section))
      Count += Row->isHidden() ? 0 : 1;
    return Form->CardSection(Section)->isHidden() ? -1 : Count;
  }
  // The stock address block's parts that are in use, in order.
  QList<int32_t> StreetParts()
  {
    QList<int32_t> Parts;
    const TContactFieldList Fields(DB(), false);
    for (int I = 0; I < Fields.EnabledCount(); ++I)
      if (Fields.Items(I)->GetType() == ftAddress && Fields.Items(I)->GetidParent() == StreetBlock)
        Parts << Fields.Items(I)->GetidField();
    return Parts;
  }
  // Gives the keyboard to a card control and takes it away again, as Tab would.
  void Leave(QWidget* Editor)
  {
    // The short waits let the focus events, and the storing they set off, run before the test goes
    // on.
    Editor->setFocus();
    QTest::qWait(10);
    Form->ContactsVT->setFocus();
    QTest::qWait(10);
  }
  // A missing editor is reported but does not stop the test, so callers check the pointer again
  // before they use it.
  QWidget* Editor(int32_t idField)
  {
    QWidget* Found = Form->CardEditor(idField);
    EXPECT_NE(Found, nullptr) << idField;
    return Found;
  }
};

TEST_F(ContactsFormCardTest, TheCardShowsTheSectionsItsContactFillsAndReusesTheFirstSectionsRows)
{
  const int32_t Member = AddContactField(DB(), "Member", ftYesNo, {"sure", "nope"});
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {ContactField::Notes, "met in Oslo"}});
  const QList<int32_t> Parts = StreetParts();
  // Parts[0] and Parts[2] are used below, so fewer than three parts must end the test here.
  ASSERT_GE(Parts.size(), 3);
  {
    TContactFieldList Fields(DB(), false);
    Fields.FindField(StreetBlock)->SetAddressName("Home");
    Fields.FindField(StreetBlock)->Stamp();
    Fields.Store(false);
  }
  // Kept in IDs under the name because AddGroup looks up its members by name.
  IDs["Bo"] = AddWith({{ContactField::FirstName, "Bo"},
                       {ContactField::LastName, "Berg"},
                       {Phone, "555 123"},
                       {EMail, "bo@example.com"},
                       {Parts[0], "Main Street 1"},
                       {Parts[2], "Oslo"}});
  const int64_t Bo = IDs["Bo"];
  AddGroup("G", 1, 0, {"Bo"});
  OpenActive();
  // Bo fills the first and third address parts and not the second, so two address rows show. The
  // single row under other fields is Member, which shows for both contacts although neither has a
  // value for it.
  const struct
  {
    const char* Name;
    int64_t Contact;
    // Rows shown in names, phones, internet, addresses, other fields, membership; -1 hidden.
    int Rows[6];
  } Cases[] = {
    {"a first name and a note", Ann, {1, -1, -1, -1, 1, -1}},
    {"names, phone, mail, address, group", Bo, {2, 1, 1, 2, 1, 1}},
  };
  // In the same order as the numbers in Rows, since both are read with one index.
  const char* Sections[] = {"ContNewNamesPan",     "ContNewPhonesPan", "ContNewInternetPan",
                            "ContNewAddressesPan", "ContNewAdditPan",  "ContNewMembPan"};
  QWidget* FirstNameRow = nullptr;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    FocusContact(Case.Contact);
    // The card is built in steps after the contact is shown; a loaded machine can put the last
    // of them (the membership row) off past the moment the contact's id changed.
    ZelkTest::WaitUntil([&] {
      for (int I = 0; I < 6; ++I)
        if (ShownRows(Sections[I]) != Case.Rows[I])
          return false;
      return true;
    }, 5000);
    EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AllNewTS);
    EXPECT_FALSE(Form->ContNewPnl->isHidden());
    for (int I = 0; I < 6; ++I)
      EXPECT_EQ(ShownRows(Sections[I]), Case.Rows[I]) << Sections[I];
    EXPECT_FALSE(Form->CardSection("ContNewNotesPan")->isHidden());
    // The name rows stay from contact to contact; only their values change.
    QWidget* First = Form->CardRows("ContNewNamesPan").value(0);
    // Null on the first pass, when there is no earlier row to compare with.
    if (FirstNameRow)
    {
      EXPECT_EQ(First, FirstNameRow);
    }
    FirstNameRow = First;
    // A yes/no without a value shows its second text.
    auto* YesNo = qobject_cast<QLabel*>(Editor(Member));
    ASSERT_NE(YesNo, nullptr);
    EXPECT_EQ(YesNo->text(), "nope");
  }
  // The block's name and its map button on the first address row, nothing on the second.
  const QList<QWidget*> Addresses = Form->CardRows("ContNewAddressesPan");
  // Both rows are indexed below, so a shorter list must stop the test.
  ASSERT_GE(Addresses.size(), 2);
  EXPECT_EQ(Addresses[0]->findChild<QLabel*>("CaptionLbl")->text(), "Home");
  EXPECT_NE(Addresses[0]->findChild<QToolButton*>("MapBtn"), nullptr);
  EXPECT_TRUE(Addresses[1]->findChild<QLabel*>("CaptionLbl")->text().isEmpty());
  EXPECT_EQ(Addresses[1]->findChild<QToolButton*>("MapBtn"), nullptr);
  EXPECT_EQ(Form->CardRows("ContNewMembPan").value(0)->findChild<QLabel*>("MembershLbl")->text().contains("G"), true);
  EXPECT_TRUE(Form->ContNewNameLbl->Caption().contains("Bo"));
  EXPECT_TRUE(Form->ContNewNameLbl->Caption().contains("Berg"));
  // Another mode shows the grid again.
  Form->SetSplitMode(TContactsForm::ModeBelow);
  WaitForFill();
  EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AllTS);
  EXPECT_TRUE(Form->ContNewPnl->isHidden());
}

TEST_F(ContactsFormCardTest, ACardWiderThan800PixelsPutsTheNotesAndTheTrailingSectionsInASecondColumn)
{
  // Gives the section of other fields a row, so that there is a trailing section that can move to
  // the second column.
  const int32_t Shoe = AddContactField(DB(), "Shoe", ftText);
  // Enough phones to make the first column taller than half of both.
  std::vector<std::pair<int32_t, QString>> Values = {{ContactField::FirstName, "Ann"}, {EMail, "ann@example.com"}, {Shoe, "42"}};
  for (int I = 0; I < 10; ++I)
    Values.push_back({AddContactField(DB(), QStringLiteral("Phone %1").arg(I), ftPhone), QStringLiteral("555 %1").arg(I)});
  const int64_t Ann = AddWith(Values);
  OpenActive();
  FocusContact(Ann);
  // Going back to 700 at the end checks that the sections also return to the first column.
  for (const int Width : {700, 900, 700})
  {
    SCOPED_TRACE(Width);
    Form->resize(300 + Width + 20, 600);
    Form->Splitter1->setSizes({300, Width});
    QTest::qWait(20);
    // The margin of 30 keeps each width on its own side of the limit: 700 stays below 800 and 900
    // above it.
    ASSERT_NEAR(Form->ContNewSB->viewport()->width(), Width, 30);
    const bool Two = Width > 800;
    EXPECT_EQ(Form->ContNewCol2Pan->isVisible(), Two);
    QWidget* Notes = Form->CardSection("ContNewNotesPan");
    EXPECT_EQ(Notes->parentWidget(), Two ? Form->ContNewCol2Pan : Form->ContNewCol1Pan);
    // The names always head the first column.
    EXPECT_EQ(Form->CardSection("ContNewNamesPan")->parentWidget(), Form->ContNewCol1Pan);
    if (Two)
    {
      EXPECT_EQ(Form->CardSection("ContNewAdditPan")->parentWidget(), Form->ContNewCol2Pan);
    }
  }
}

TEST_F(ContactsFormCardTest, AShortContactsSectionsBesideTheNotesKeepTheirHeight)
{
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {ContactField::LastName, "Lee"}, {EMail, "ann@example.com"}});
  OpenActive();
  FocusContact(Ann);
  Form->resize(1240, 900);
  // 920 pixels for the card puts it past the 800 limit, so the notes stand in the second column.
  Form->Splitter1->setSizes({300, 920});
  QTest::qWait(20);
  ASSERT_TRUE(Form->ContNewCol2Pan->isVisible());
  for (const char* Name : {"ContNewNamesPan", "ContNewInternetPan"})
  {
    QWidget* Section = Form->CardSection(Name);
    ASSERT_EQ(Section->parentWidget(), Form->ContNewCol1Pan) << Name;
    // A section taller than its size hint would mean that the spare height beside the notes had
    // been spread over the first column.
    EXPECT_LE(Section->height(), Section->sizeHint().height()) << Name;
  }
  // The notes still fill their column.
  EXPECT_GT(Form->CardSection("ContNewNotesPan")->height(), Form->ContNewSB->viewport()->height() / 2);
}

TEST_F(ContactsFormCardTest, TheSameContactAskedForAgainWithinTwoSecondsIsOnlyLaidOut)
{
  // The two seconds are measured on this clock, so the waits in the test do not count towards
  // them.
  TTestClock Clock;
  AddContact("Ann");
  AddContact("Bo");
  OpenActive();
  // Bo is shown first so that asking for Ann is a change of contact and builds her card at a known
  // time.
  FocusContact(IDs["Bo"]);
  FocusContact(IDs["Ann"]);
  // Puts the focus on the list, so that the find box, which lifts the guard, does not have it in
  // the first steps.
  Form->ContactsVT->setFocus();
  QTest::qWait(10);
  // The advances add up: after 0 and 1999 ms the card is only laid out, and 1 ms more makes 2000
  // and builds it. That build starts the time anew, so the next request builds nothing. With the
  // find box focused, the card is built even with no time passed.
  const struct
  {
    const char* Step;
    qint64 Advance;
    bool FindFocused;
    int Built;  // builds added by asking for Ann again
  } Steps[] = {
    {"at once", 0, false, 0},
    {"1999 ms later", 1999, false, 0},
    {"2 s after the build", 1, false, 1},
    {"at once again", 0, false, 0},
    {"with the find box focused", 0, true, 1},
  };
  for (const auto& Step : Steps)
  {
    SCOPED_TRACE(Step.Step);
    Clock.Advance(Step.Advance);
    if (Step.FindFocused)
    {
      Form->FindCB->setFocus();
      QTest::qWait(10);
      ASSERT_TRUE(Form->FindCB->hasFocus());
    }
    const int Before = Form->CardBuilds();
    Form->UpdateContVertTable(true);
    EXPECT_EQ(Form->CardBuilds() - Before, Step.Built);
  }
  // Another contact is always built.
  const int Before = Form->CardBuilds();
  // The clock has not moved since the last build, so it is the change of contact that gets past
  // the guard.
  FocusContact(IDs["Bo"]);
  EXPECT_EQ(Form->CardBuilds() - Before, 1);
}

TEST_F(ContactsFormCardTest, TheCardFollowsTheListOnceItsFocusRestsAndSkipsTheContactsPassed)
{
  AddContact("Ann");
  AddContact("Bo");
  AddContact("Cy");
  OpenActive();
  FocusContact(IDs["Ann"]);
  const int Before = Form->CardBuilds();
  Form->ContactsVT->setFocus();
  // Down twice at once: Bo is passed, Cy shown.
  QTest::keyClick(Form->ContactsVT, Qt::Key_Down);
  QTest::keyClick(Form->ContactsVT, Qt::Key_Down);
  // Right after the keys the card still shows Ann, because it waits for the list's focus to rest.
  EXPECT_EQ(Form->ShownContactID(), IDs["Ann"]);
  for (int I = 0; I < 200 && Form->ShownContactID() != IDs["Cy"]; ++I)
    QTest::qWait(10);
  EXPECT_EQ(Form->ShownContactID(), IDs["Cy"]);
  // One build for two moves means that Bo's card was not built on the way.
  EXPECT_EQ(Form->CardBuilds() - Before, 1);
}

TEST_F(ContactsFormCardTest, EachCardControlStoresItsValueForTheShownContact)
{
  const QLocale Before;
  // The dates in this test are written with dots as day, month and year, which the German locale
  // reads that way.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // The deleter runs even though the pointer is null, so the old locale comes back on every way
  // out, including an ASSERT that returns early.
  const std::shared_ptr<void> Restore(nullptr, [&](void*) { QLocale::setDefault(Before); });
  const int32_t Member = AddContactField(DB(), "Member", ftYesNo, {"sure", "nope"});
  const int32_t Paid = AddContactField(DB(), "Paid", ftCheckBox);
  const int32_t Size = AddContactField(DB(), "Size", ftComboBox, {"S", "M", "L"});
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"},
                               {Phone, "555 123"},
                               {Member, "sure"},
                               {Paid, "x"},
                               {Size, "S"},
                               {ContactField::Birthday, FormatContactDate(StrToContactDate("1.2.1990"))}});
  OpenActive();
  FocusContact(Ann);

  // A yes/no switches with each click and is back after two.
  auto* YesNo = qobject_cast<QLabel*>(Editor(Member));
  ASSERT_NE(YesNo, nullptr);
  // The contact starts with "sure", so the first click gives "nope" and the second brings "sure"
  // back.
  for (const char* Expected : {"nope", "sure"})
  {
    QTest::mouseClick(YesNo, Qt::LeftButton);
    EXPECT_EQ(Stored(Ann, Member), Expected);
  }
  // Space does it too.
  YesNo->setFocus();
  QTest::keyClick(YesNo, Qt::Key_Space);
  EXPECT_EQ(Stored(Ann, Member), "nope");

  auto* Box = qobject_cast<QCheckBox*>(Editor(Paid));
  ASSERT_NE(Box, nullptr);
  EXPECT_TRUE(Box->isChecked());
  Box->click();
  // Clearing the box stores an empty text. Ticking it again stores the first part of language text
  // 27, not the "x" the contact began with.
  EXPECT_EQ(Stored(Ann, Paid), "");
  Box->click();
  EXPECT_EQ(Stored(Ann, Paid), GetLangSubStr(27, 0));

  auto* Choice = qobject_cast<QComboBox*>(Editor(Size));
  ASSERT_NE(Choice, nullptr);
  // Setting the index counts as a choice and is stored at once, without the box losing the focus.
  Choice->setCurrentIndex(2);
  EXPECT_EQ(Stored(Ann, Size), "L");

  // A phone is stored when left; cleared, it has nothing to dial.
  auto* PhoneEd = qobject_cast<QLineEdit*>(Editor(Phone));
  ASSERT_NE(PhoneEd, nullptr);
  auto* Dial = PhoneEd->parentWidget()->findChild<QToolButton*>("DialBtn");
  ASSERT_NE(Dial, nullptr);
  EXPECT_FALSE(Dial->isHidden());
  PhoneEd->setFocus();
  PhoneEd->selectAll();
  QTest::keyClicks(PhoneEd, "555 999");
  // Typing alone stores nothing; the old number stays in the vault until the focus leaves the
  // field.
  EXPECT_EQ(Stored(Ann, Phone), "555 123");
  Leave(PhoneEd);
  EXPECT_EQ(Stored(Ann, Phone), "555 999");
  PhoneEd->setFocus();
  PhoneEd->selectAll();
  QTest::keyClick(PhoneEd, Qt::Key_Delete);
  // The button goes as soon as the text is empty, before the empty value is stored.
  EXPECT_TRUE(Dial->isHidden());
  Leave(PhoneEd);
  EXPECT_EQ(Stored(Ann, Phone), "");

  // A date typed as day and month is kept without year.
  auto* DateEd = qobject_cast<QLineEdit*>(Editor(ContactField::Birthday));
  ASSERT_NE(DateEd, nullptr);
  DateEd->setFocus();
  DateEd->selectAll();
  QTest::keyClick(DateEd, Qt::Key_Delete);
  // Puts the cursor at the start, so that the day and month are typed into the first places.
  DateEd->home(false);
  QTest::keyClicks(DateEd, "10.05.");
  Leave(DateEd);
  int Year = 0, Month = 0, Day = 0;
  DecodeDate(StrToContactDate(Stored(Ann, ContactField::Birthday)), Year, Month, Day);
  // 1900 is the year a date gets when none was typed.
  EXPECT_EQ(Year, 1900);
  EXPECT_EQ(Month, 5);
  EXPECT_EQ(Day, 10);

  // A name changed in its row renews the name line.
  auto* Name = qobject_cast<TTagEditFrame*>(Editor(ContactField::FirstName));
  ASSERT_NE(Name, nullptr);
  // The frame only wraps the text, so focus and keys have to go to the inner editor.
  Name->RichViewEdit->setFocus();
  Name->RichViewEdit->selectAll();
  QTest::keyClicks(Name->RichViewEdit, "Anna");
  Leave(Name->RichViewEdit);
  EXPECT_EQ(Stored(Ann, ContactField::FirstName), "Anna");
  EXPECT_TRUE(Form->ContNewNameLbl->Caption().contains("Anna"));

  // The notes are stored when the keyboard leaves them.
  Form->ContNewNotesTEF->RichViewEdit->setFocus();
  QTest::keyClicks(Form->ContNewNotesTEF->RichViewEdit, "met in Oslo");
  // As with the phone, nothing is stored while the keyboard is still in the notes.
  EXPECT_EQ(Stored(Ann, ContactField::Notes), "");
  Leave(Form->ContNewNotesTEF->RichViewEdit);
  EXPECT_EQ(Stored(Ann, ContactField::Notes).trimmed(), "met in Oslo");
}

TEST_F(ContactsFormCardTest, EnterDownAndUpMoveAlongTheCardsTextValuesAndACaptionsDoubleClickCopiesItsValue)
{
  const int64_t Ann = AddWith(
    {{ContactField::FirstName, "Ann"}, {ContactField::LastName, "Berg"}, {Phone, "555 123"}, {EMail, "ann@example.com"}});
  OpenActive();
  FocusContact(Ann);
  // Gives the widget that really holds the focus: the inner editor for values in a frame, the
  // editor itself otherwise.
  const auto Takes = [this](int32_t idField) {
    QWidget* Value = Editor(idField);
    if (auto* Frame = qobject_cast<TTagEditFrame*>(Value))
      return static_cast<QWidget*>(Frame->RichViewEdit);
    return Value;
  };
  Takes(ContactField::FirstName)->setFocus();
  QTest::qWait(10);
  // The order is first name, last name, phone, mail. Return moves on just like Down, and at either
  // end a further key leaves the focus where it is, which the doubled mail and first name steps
  // check.
  const struct
  {
    Qt::Key Key;
    int32_t Then;
  } Steps[] = {
    {Qt::Key_Down, ContactField::LastName}, {Qt::Key_Return, Phone},   {Qt::Key_Down, EMail},
    {Qt::Key_Down, EMail},                  {Qt::Key_Up, Phone},       {Qt::Key_Up, ContactField::LastName},
    {Qt::Key_Up, ContactField::FirstName},  {Qt::Key_Up, ContactField::FirstName},
  };
  for (const auto& Step : Steps)
  {
    SCOPED_TRACE(Step.Then);
    // Each key goes to whatever has the focus now, so a step starts where the one before ended.
    QTest::keyClick(QApplication::focusWidget(), Step.Key);
    EXPECT_EQ(QApplication::focusWidget(), Takes(Step.Then));
  }
  // Nothing was typed by those keys.
  EXPECT_EQ(Stored(Ann, ContactField::LastName), "Berg");
  EXPECT_EQ(Stored(Ann, Phone), "555 123");

  QWidget* PhoneRow = Editor(Phone)->parentWidget();
  QTest::mouseDClick(PhoneRow->findChild<QLabel*>("CaptionLbl"), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "555 123");
}

TEST_F(ContactsFormCardTest, WhatIsBeingTypedWhenTheCardIsBuiltAgainIsStoredAndKeepsTheKeyboard)
{
  TTestClock Clock;
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {Phone, "555 123"}});
  OpenActive();
  FocusContact(Ann);
  const struct
  {
    const char* Name;
    int32_t idField;
    const char* Typed;
  } Cases[] = {
    {"a phone", Phone, "555 999"},
    {"the notes", ContactField::Notes, "met in Oslo"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Looked up anew on each call, because a rebuild may put another widget in the old one's
    // place.
    const auto Typing = [&]() -> QWidget* {
      if (Case.idField == ContactField::Notes)
        return Form->ContNewNotesTEF->RichViewEdit;
      return Editor(Case.idField);
    };
    QWidget* Before = Typing();
    Before->setFocus();
    QTest::qWait(10);
    // Selects the old text, so that the typed text replaces it and is not added to it.
    QTest::keyClick(Before, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Before, Case.Typed);
    // A refill of the list asks for the card again, long after it was built.
    Clock.Advance(Form->CardRebuildGuardMs + 1);
    const int Builds = Form->CardBuilds();
    Form->UpdateContVertTable(true);
    ASSERT_EQ(Form->CardBuilds() - Builds, 1);
    // Nothing took the focus away by hand, so it is the rebuild itself that must have stored the
    // text.
    EXPECT_EQ(Stored(Ann, Case.idField).trimmed(), Case.Typed);
    EXPECT_EQ(QApplication::focusWidget(), Typing());
  }
}

TEST_F(ContactsFormCardTest, SectionCaptionsTakeTheThemesGreyWhenTheColoursChange)
{
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {Phone, "555"}});
  OpenActive();
  FocusContact(Ann);
  auto* Caption = Form->CardSection("ContNewPhonesPan")->findChild<QLabel*>();
  ASSERT_NE(Caption, nullptr);
  const struct
  {
    int Theme;
    QColor Caption;
  } Cases[] = {
    {1, QColor(214, 214, 214)},
    {0, QColor(66, 66, 66)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Theme);
    // Changing the option alone is not enough; UpdateColors applies it to the card that is already
    // built. Theme 1 gives the light grey and theme 0 the dark one.
    Params::Options.Theme = Case.Theme;
    Form->UpdateColors();
    EXPECT_EQ(Caption->palette().color(QPalette::WindowText), Case.Caption);
  }
}

TEST_F(ContactsFormCardTest, TheNameLinesHintNamesTheLinkUnderThePointer)
{
  const int64_t Ann = AddWith({{ContactField::LastName, "Berg"}});
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(Ann));
    // The first name is set as HTML in a second step, because the link is part of the markup and
    // not of the plain text.
    Contacts.Items(0)->SetFieldByIDHTML(ContactField::FirstName, "<a href=\"https://example.test/ann\">Ann</a>");
    Contacts.Items(0)->Store(false);
  }
  OpenActive();
  FocusContact(Ann);
  // The first name leads the line, so 3 pixels from the left edge lies on its link, while 3 pixels
  // from the right edge lies past the text.
  const QPoint OnLink(3, Form->ContNewNameLbl->height() / 2);
  const QPoint OffLink(Form->ContNewNameLbl->width() - 3, Form->ContNewNameLbl->height() / 2);
  EXPECT_EQ(Form->NameLineHint(OnLink), "https://example.test/ann");
  EXPECT_EQ(Form->NameLineHint(OffLink), "");
  Params::Options.DisableTooltips = true;
  EXPECT_EQ(Form->NameLineHint(OnLink), "");
}

TEST_F(ContactsFormCardTest, AnAddressEmptiedInTheCardLosesItsMapButtonAndSearchesOnlyWhatItHolds)
{
  const QList<int32_t> Parts = StreetParts();
  ASSERT_GE(Parts.size(), 3);
  // Bo's address is shown first, so that rows of his longer address wait unused for Ann's.
  const int64_t Bo = AddWith({{ContactField::FirstName, "Bo"}, {Parts[0], "Main Street 1"}, {Parts[1], "Flat 2"},
                              {Parts[2], "Bergen"}});
  // Ann has no second part where Bo has "Flat 2", so a row left over from him would show up in her
  // search.
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {Parts[0], "Side Road 3"}, {Parts[2], "Oslo"}});
  OpenActive();
  FocusContact(Bo);
  FocusContact(Ann);
  auto* Street = qobject_cast<QLineEdit*>(Editor(Parts[0]));
  auto* Town = qobject_cast<QLineEdit*>(Editor(Parts[2]));
  ASSERT_NE(Street, nullptr);
  ASSERT_NE(Town, nullptr);
  auto* Map = Street->parentWidget()->findChild<QToolButton*>("MapBtn");
  ASSERT_NE(Map, nullptr);
  // Records what the form asks the shell to open, so the click can be checked by the address it
  // would look up.
  TShellOpenRecorder Opened;
  Map->click();
  ASSERT_EQ(Opened.Names.size(), 1);
  EXPECT_TRUE(Opened.Names[0].contains("Oslo"));
  EXPECT_FALSE(Opened.Names[0].contains("Flat")) << Opened.Names[0].toStdString();
  EXPECT_FALSE(Opened.Names[0].contains("Bergen")) << Opened.Names[0].toStdString();
  // The steps build on each other: without the street the town still holds the block, without both
  // the button hides, and a new town brings it back. setText is enough, so the button follows the
  // text without a change of focus.
  const struct
  {
    QLineEdit* Part;
    const char* Text;
    bool MapShown;
  } Steps[] = {
    {Street, "", true},
    {Town, "", false},
    {Town, "Oslo", true},
  };
  for (const auto& Step : Steps)
  {
    Step.Part->setText(Step.Text);
    EXPECT_EQ(!Map->isHidden(), Step.MapShown) << Step.Text;
  }
}

TEST_F(ContactsFormCardTest, AReadOnlyContactsCardChangesNothing)
{
  const int32_t Member = AddContactField(DB(), "Member", ftYesNo, {"sure", "nope"});
  TContactList Contacts(DB());
  TContact* Lou = Contacts.AddNew();
  Lou->SetFieldByID(ContactField::FirstName, "Lou");
  Lou->SetFieldByID(Phone, "555");
  Lou->SetFieldByID(Member, "sure");
  Lou->Store(false);
  // Marked read-only only after the first Store has saved the values, then stored again so the
  // form loads it with that status.
  Lou->SetStatusReadOnly(true);
  Lou->Store(false);
  const int64_t ID = Lou->GetidItem();
  OpenActive();
  FocusContact(ID);
  QTest::mouseClick(Editor(Member), Qt::LeftButton);
  EXPECT_EQ(Stored(ID, Member), "sure");
  auto* PhoneEd = qobject_cast<QLineEdit*>(Editor(Phone));
  ASSERT_NE(PhoneEd, nullptr);
  // Either way of refusing input will do: a read-only edit or a disabled one.
  EXPECT_TRUE(PhoneEd->isReadOnly() || !PhoneEd->isEnabled());
  EXPECT_TRUE(Form->ContNewNotesTEF->RichViewEdit->isReadOnly());
}

TEST_F(ContactsFormCardTest, ATagTypedInTheCardJoinsTheShownContactWhileTheGroupsTreeSelectsAGroup)
{
  AddContact("Ann");
  const int64_t G = AddGroup("G", 1, 0, {"Ann"});
  OpenActive();
  // A fatal failure inside a helper ends only the helper, so this macro is needed to stop the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(ShowWhileGroupSelected(IDs["Ann"], "G"));
  Form->ContNewNotesTEF->RichViewEdit->setFocus();
  // The blank at the end finishes the tag; without it the word would still count as being typed.
  QTest::keyClicks(Form->ContNewNotesTEF->RichViewEdit, "#work ");
  QTest::qWait(20);
  EXPECT_TRUE(StoredTags(IDs["Ann"]).contains("work"));
  // The group is what the tree has selected, so this checks that the tag did not go to the
  // selection instead of the contact on the card.
  EXPECT_FALSE(StoredTags(G, true).contains("work"));
}
}
