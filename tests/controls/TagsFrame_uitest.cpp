/*
 * Exercises the token field in tag and e-mail mode through keys, clipboard, menus, mouse and
 * drops, then compares the tokens, the text still being typed and the number of changes reported.
 * Each case works on its own TField, a shown window with the focus in the editor, and lambdas set
 * on the frame play the host's part. A chip takes one position in the editor's document, so caret
 * positions, ChipCentre and IsButtonSelected count chips alike from zero. Mouse and drop events go
 * straight to the editor's viewport, where their effect can be checked as soon as they are sent.
 */
#include "controls/TagsFrame.h"

#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "controls/PopListForm.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/Colors.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// A token field in a window of its own, tag mode or (with a completion handler) e-mail mode.
struct TField
{
  explicit TField(bool email)
  {
    Window.resize(420, 80);
    auto* layout = new QVBoxLayout(&Window);
    Frame = new TTagsFrame(&Window);
    layout->addWidget(Frame);
    layout->addStretch();
    // The handler offers no strings; it is there to select e-mail mode and is set before Load().
    if (email)
      Frame->SetOnGetStrings([](TTagsFrame&, const QString&, QStringList&) {});
    // Two tags have a colour and the others get clNone, so one picture can show coloured and plain
    // chips together.
    Frame->OnGetTagColor = [](const QString& tag) -> int32_t {
      return tag == "urgent" ? 0x3030E0 : tag == "home" ? 0xC0F0FF : static_cast<int32_t>(clNone);
    };
    Frame->Load();
    // Hooked up after Load(), so Changes counts only what happens in the test.
    Frame->OnChange = [this] { ++Changes; };
    Window.show();
    QApplication::setActiveWindow(&Window);
    Frame->TagEd->setFocus();
    QApplication::processEvents();
  }
  void Type(const QString& text) { QTest::keyClicks(Frame->TagEd, text); }
  void Key(Qt::Key key) { QTest::keyClick(Frame->TagEd, key); }
  // Fails only when the picture can't be saved; its content is not compared with anything.
  void Screenshot(const QString& name)
  {
    QApplication::processEvents();
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    // The scale goes into the name so that runs at different scales keep separate pictures: with a
    // factor of 2, "tags-frame-tags" is saved as "tags-frame-tags-x2.png".
    EXPECT_TRUE(Window.grab().save(ZelkTest::ArtifactPath(name + (scale.isEmpty() ? "" : "-x" + scale) + ".png")));
  }

  QWidget Window;
  TTagsFrame* Frame;
  int Changes = 0;
};
}

TEST(TagsFrameTest, TypedWordsBecomeChipsAtEachSeparator)
{
  struct Case
  {
    bool email;
    const char* typed;
    QStringList tokens;
    const char* stillTyped;
  };
  const Case cases[] = {
    {false, "a b c ", {"a", "b", "c"}, ""},
    {false, "a b c", {"a", "b"}, "c"},
    {false, "a, b;", {"a", "b"}, ""},
    {false, "abc ABC ", {"abc"}, ""},  // typed twice in another case: once
    {true, "foo,", {}, "foo,"},        // no address: stays as typed
    {true, "ann@example.org ", {"ann@example.org"}, ""},
    {true, "Ann Lee <ann@example.org>", {}, "Ann Lee <ann@example.org>"},
    {true, "Ann Lee <ann@example.org>;", {"Ann Lee <ann@example.org>"}, ""},
    {true, "ann@example.org ANN@example.org ", {"ann@example.org"}, ""},
  };
  for (const Case& c : cases)
  {
    TField field(c.email);
    field.Type(c.typed);
    EXPECT_EQ(field.Frame->Tags(), c.tokens) << c.typed;
    EXPECT_EQ(field.Frame->TypedText(), c.stillTyped) << c.typed;
    // Typing alone is no change: the count rises only when a token is made, so "foo," in e-mail
    // mode leaves it at 0.
    EXPECT_EQ(field.Changes > 0, !c.tokens.isEmpty()) << c.typed;
  }
}

TEST(TagsFrameTest, AnInvalidAddressIsDroppedOnLeavingAndAValidOneKept)
{
  for (const char* typed : {"foo", "bo@example.org"})
  {
    TField field(true);
    field.Type(typed);
    // No separator was typed, so even the valid address is still plain text here.
    EXPECT_TRUE(field.Frame->Tags().isEmpty());
    field.Frame->EndEdit();
    // Looking for the @ is enough to tell these two inputs apart; it is not the field's own check.
    const bool valid = QString(typed).contains('@');
    EXPECT_EQ(field.Frame->Tags(), valid ? QStringList{typed} : QStringList{}) << typed;
    EXPECT_TRUE(field.Frame->TypedText().isEmpty()) << typed;
    // Dropping the invalid text is reported as a change too, so both inputs give exactly one.
    EXPECT_EQ(field.Changes, 1) << typed;
  }
}

TEST(TagsFrameTest, TextTypedBetweenAddressesMovesToTheEnd)
{
  TField field(true);
  field.Frame->SetTags("a@example.org, b@example.org");
  QTextCursor cursor = field.Frame->TagEd->textCursor();
  cursor.setPosition(1);  // after the first chip
  field.Frame->TagEd->setTextCursor(cursor);
  // The caret stands between the two chips, yet the new token is expected last; the trailing space
  // is what completes it.
  field.Type("c@example.org ");
  EXPECT_EQ(field.Frame->Tags(), QStringList({"a@example.org", "b@example.org", "c@example.org"}));
}

TEST(TagsFrameTest, BackspaceOnAChipRemovesItsToken)
{
  TField field(false);
  field.Frame->SetTags("a, b");
  // GetTags() joins with a bare comma, whatever spacing SetTags() was given.
  EXPECT_EQ(field.Frame->GetTags(), "a,b");
  field.Frame->TagEd->moveCursor(QTextCursor::End);
  field.Key(Qt::Key_Backspace);
  EXPECT_EQ(field.Frame->GetTags(), "a");
  // Only the Backspace is counted; filling the field through SetTags() reports no change.
  EXPECT_EQ(field.Changes, 1);
}

TEST(TagsFrameTest, APastedListBecomesOneChipPerEntry)
{
  TField field(true);
  // The comma and the line break separate the entries, while the quotes protect the comma in the
  // name. The name and the bracketed address after it come out as two tokens, the name without its
  // quotes.
  QApplication::clipboard()->setText("a@example.org,\r\n\"Doe, John\" <j@example.org>");
  field.Frame->TagEd->paste();
  EXPECT_EQ(field.Frame->Tags(), QStringList({"a@example.org", "Doe, John", "<j@example.org>"}));
}

TEST(TagsFrameTest, BothModesShowTheirChips)
{
  {
    TField field(false);
    field.Frame->SetTags("urgent,home,plain");
    // One row of chips needs the button height plus 8, two rows twice that height plus 12: with
    // buttons 20 high, 28 and 52.
    EXPECT_EQ(field.Frame->TagsFPan->height(), field.Frame->ButtonHeight() + 8);
    field.Screenshot("tags-frame-tags");
  }
  {
    TField field(true);
    field.Frame->SetTags("\"Doe, John\" <j@example.org>, not an address, ann@example.org");
    // The quoted comma does not split the first entry, and SetTags() keeps the text that is no
    // address, unlike typing it and leaving the field.
    EXPECT_EQ(field.Frame->Tags().size(), 3);
    field.Screenshot("tags-frame-emails");
  }
  {
    // Many chips: two rows, then a scroll bar.
    TField field(false);
    QStringList many;
    // Forty chips don't fit in two rows of this window, so the height stops growing there and the
    // rest is reached by scrolling.
    for (int i = 0; i < 40; ++i)
      many << QString("tag%1").arg(i);
    field.Frame->SetTags(many.join(','));
    EXPECT_EQ(field.Frame->TagsFPan->height(), 2 * field.Frame->ButtonHeight() + 12);
    EXPECT_EQ(field.Frame->TagEd->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    field.Screenshot("tags-frame-many");
  }
}

TEST(TagsFrameTest, MovingTheCaretAwayFromTypedTextMakesItAToken)
{
  TField field(false);
  field.Frame->SetTags("a");
  field.Frame->TagEd->moveCursor(QTextCursor::End);
  field.Type("word");
  ASSERT_EQ(field.Frame->TypedText(), "word");
  // No separator is typed: the caret leaving the word is all that completes it, and the whole word
  // counts as one change.
  field.Key(Qt::Key_Home);
  EXPECT_EQ(field.Frame->Tags(), QStringList({"a", "word"}));
  EXPECT_TRUE(field.Frame->TypedText().isEmpty());
  EXPECT_EQ(field.Changes, 1);
}

TEST(TagsFrameTest, ACompletionFromTheHostBecomesAChip)
{
  TField field(true);
  QStringList asked;
  // Replaces the handler that the constructor set. It answers with two strings as long as the
  // typed word is a prefix of the first one, as "an" is.
  field.Frame->SetOnGetStrings([&](TTagsFrame&, const QString& word, QStringList& strings) {
    asked << word;
    if (QString("ann@example.org").startsWith(word))
      strings << "ann@example.org"
              << "Ann Lee <ann.lee@example.org>";
  });
  field.Type("an");
  EXPECT_EQ(asked.last(), "an");
  TPopListForm* list = field.Frame->PopListForm();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  // The first entry is already the current one, so a single Down reaches the second, and Return
  // takes it.
  field.Key(Qt::Key_Down);
  field.Key(Qt::Key_Return);
  EXPECT_EQ(field.Frame->Tags(), QStringList({"Ann Lee <ann.lee@example.org>"}));
  EXPECT_TRUE(field.Frame->TypedText().isEmpty()) << "the word typed is replaced";
  EXPECT_EQ(field.Changes, 1);
}

TEST(TagsFrameTest, CopyingGivesTheSelectedTokensAsText)
{
  for (bool email : {false, true})
  {
    TField field(email);
    field.Frame->SetTags(email ? "a@example.org, b@example.org" : "one, two");
    field.Frame->TagEd->selectAll();
    // Copied addresses are joined with commas but copied tags with a space, although GetTags()
    // uses commas for tags as well.
    EXPECT_EQ(field.Frame->SelectionText(), email ? "a@example.org,b@example.org" : "one two");
  }
}

TEST(TagsFrameTest, ThePickerButtonReplacesTheTags)
{
  TField field(false);
  field.Frame->SetTags("a");
  // The string goes in with the present tags and comes back with the new ones; returning true has
  // the field take them over.
  field.Frame->OnSelectTags = [](QWidget*, QPoint, QString& tags) {
    EXPECT_EQ(tags, "a");
    tags = "a,b";
    return true;
  };
  field.Frame->SelectBtn->click();
  EXPECT_EQ(field.Frame->Tags(), QStringList({"a", "b"}));
  EXPECT_EQ(field.Changes, 1);
}

namespace
{
// Finds an entry by object name, so the lookup does not depend on the caption's language. Gives
// null when the menu itself has no such entry; submenus are not searched.
QAction* Item(QMenu* menu, const char* name)
{
  for (QAction* action : menu->actions())
    if (action->objectName() == name)
      return action;
  return nullptr;
}

// The middle of a chip in viewport coordinates, halfway between the carets before and after it:
// with these at x 20 and 60 it gives 40. Both carets must lie on the same row. The cursor is a
// separate one on the document, so the field's own caret and selection stay as they are.
QPoint ChipCentre(TTagsFrame& frame, int chip)
{
  QTextCursor cursor(frame.TagEd->document());
  cursor.setPosition(chip);
  const QRect before = frame.TagEd->cursorRect(cursor);
  cursor.setPosition(chip + 1);
  const QRect after = frame.TagEd->cursorRect(cursor);
  return QPoint((before.left() + after.left()) / 2, before.center().y());
}
}

TEST(TagsFrameTest, TheTagMenuDeletesATagEverywhereAfterAsking)
{
  TField field(false);
  field.Frame->SetTags("a,b");
  QStringList deleted;
  field.Frame->OnDeleteTagEverywhere = [&](const QString& tag) { deleted << tag; };
  EXPECT_EQ(field.Frame->ChipAt(ChipCentre(*field.Frame, 1)), 1);
  // The caller owns the menu that MakeContextMenu() returns.
  std::unique_ptr<QMenu> menu(field.Frame->MakeContextMenu(ChipCentre(*field.Frame, 1)));
  ASSERT_NE(Item(menu.get(), "TagNameMI"), nullptr);
  EXPECT_EQ(Item(menu.get(), "TagNameMI")->text(), "b");
  ZelkTest::TTestPrompt prompt;
  // One answer for each deletion below, in this order: the first is refused and leaves the tags
  // alone, the second goes through.
  prompt.MessageAnswers = {IDNO, IDYES};
  Item(menu.get(), "TagDeleteMI")->trigger();
  EXPECT_EQ(field.Frame->Tags(), QStringList({"a", "b"})) << "answered no";
  Item(menu.get(), "TagDeleteMI")->trigger();
  EXPECT_EQ(field.Frame->Tags(), QStringList({"a"}));
  // One entry only, so the host was not told about the deletion that was refused.
  EXPECT_EQ(deleted, QStringList({"b"}));

  // Off the chips only adding and sorting are offered.
  std::unique_ptr<QMenu> plain(field.Frame->MakeContextMenu(QPoint(field.Frame->TagEd->viewport()->width() - 3, 3)));
  EXPECT_EQ(Item(plain.get(), "TagNameMI"), nullptr);
  EXPECT_FALSE(Item(plain.get(), "TagDeleteMI")->isEnabled());
  EXPECT_TRUE(Item(plain.get(), "TagAddMI")->isEnabled());
}

TEST(TagsFrameTest, TheAddressMenuDeletesTheChipItWasOpenedOn)
{
  // Created before the menu so that its captions come from the test texts, which makes the one
  // checked below "T6103".
  ZelkTest::TTestLanguage language({6103, 6140});
  TField field(true);
  field.Frame->SetTags("a@example.org, b@example.org, c@example.org");
  std::unique_ptr<QMenu> menu(field.Frame->MakeContextMenu(ChipCentre(*field.Frame, 1)));
  EXPECT_EQ(Item(menu.get(), "EMNameMI")->text(), "b@example.org");
  EXPECT_EQ(Item(menu.get(), "EMOpenOrAddMI")->text(), "T6103") << "no contact known";
  EXPECT_EQ(Item(menu.get(), "EMPasteMI"), nullptr);
  // No prompt is prepared here, unlike for the tag menu: the address goes at the first trigger.
  Item(menu.get(), "EMDeleteMI")->trigger();
  EXPECT_EQ(field.Frame->Tags(), QStringList({"a@example.org", "c@example.org"}));
  EXPECT_EQ(field.Changes, 1);
}

namespace
{
// Sends one left-button or move event synchronously. A move changes no button, so Qt expects
// NoButton as its cause, while buttons tells which ones are held during it.
void MouseOn(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
  QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, modifiers);
  QCoreApplication::sendEvent(viewport, &event);
}

void ClickOn(QWidget* viewport, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
  MouseOn(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
  // By the time of the release the button is no longer held, hence NoButton.
  MouseOn(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
}
}

TEST(TagsFrameTest, AClickOnATagSelectsItAndOpensItInTheExplorer)
{
  TField field(false);
  field.Frame->SetTags("a,b,c");
  QStringList opened;
  field.Frame->OnTagClick = [&](const QString& tag) { opened << tag; };
  ClickOn(field.Frame->TagEd->viewport(), ChipCentre(*field.Frame, 1));
  EXPECT_TRUE(field.Frame->IsButtonSelected(1));
  EXPECT_FALSE(field.Frame->IsButtonSelected(0));
  EXPECT_EQ(opened, QStringList{"b"});
}

TEST(TagsFrameTest, ShiftClicksGrowTheAddressSelectionAndAMoveDragsAllOfIt)
{
  TField field(true);
  field.Frame->SetTags("a@example.org, b@example.org, c@example.org");
  QWidget* viewport = field.Frame->TagEd->viewport();
  ClickOn(viewport, ChipCentre(*field.Frame, 0));
  ClickOn(viewport, ChipCentre(*field.Frame, 1), Qt::ShiftModifier);
  EXPECT_TRUE(field.Frame->IsButtonSelected(0));
  EXPECT_TRUE(field.Frame->IsButtonSelected(1));
  EXPECT_FALSE(field.Frame->IsButtonSelected(2));

  // A press on a selected chip keeps the selection; a move of a few pixels drags both.
  QStringList dragged;
  // Stands in for the real drag, which would block until a drop. The handler receives ownership of
  // the data and so deletes it; returning MoveAction tells the field that the tokens went
  // elsewhere, and it removes them.
  field.Frame->OnExecDrag = [&](QMimeData* data) {
    dragged << data->text();
    delete data;
    return Qt::MoveAction;
  };
  const QPoint at = ChipCentre(*field.Frame, 1);
  MouseOn(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
  MouseOn(viewport, QEvent::MouseMove, at + QPoint(2, 0), Qt::LeftButton);
  EXPECT_TRUE(dragged.isEmpty()) << "within about 3 pixels";
  // The distance counts from the press: 2 pixels were too few to start a drag, 4 are enough.
  MouseOn(viewport, QEvent::MouseMove, at + QPoint(4, 0), Qt::LeftButton);
  EXPECT_EQ(dragged, QStringList{"a@example.org,b@example.org"});
  EXPECT_EQ(field.Frame->Tags(), QStringList{"c@example.org"}) << "moved out of the field";
  EXPECT_EQ(field.Changes, 1);
}

TEST(TagsFrameTest, ReleasingOnASelectedAddressSelectsOnlyIt)
{
  TField field(true);
  field.Frame->SetTags("a@example.org, b@example.org");
  field.Frame->TagEd->selectAll();
  // The press alone would keep both chips selected, in case a drag follows; it is the release
  // without a move that narrows the selection to this chip.
  ClickOn(field.Frame->TagEd->viewport(), ChipCentre(*field.Frame, 1));
  EXPECT_FALSE(field.Frame->IsButtonSelected(0));
  EXPECT_TRUE(field.Frame->IsButtonSelected(1));
}

TEST(TagsFrameTest, DroppedFilesGoToTheHostAndNotIntoTheField)
{
  TField field(true);
  QStringList handed;
  field.Frame->OnDropFiles = [&](const QStringList& files) { handed = files; };
  // The events hold only a pointer to this data, so it has to outlive both of them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/report.pdf")});
  QWidget* viewport = field.Frame->TagEd->viewport();
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  EXPECT_EQ(handed, QStringList{"/tmp/report.pdf"});
  EXPECT_TRUE(field.Frame->Tags().isEmpty());
  EXPECT_TRUE(field.Frame->TypedText().isEmpty());

  // Dropped text is split into addresses.
  QMimeData text;
  // There is no comma between the entries: the split comes after the closing bracket, and the
  // quoted name stays with its address.
  text.setText("\"Ann Lee\" <ann@example.org> bo@example.org");
  QDragEnterEvent enterText(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enterText);
  QDropEvent dropText(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &dropText);
  EXPECT_EQ(field.Frame->Tags(), QStringList({"\"Ann Lee\" <ann@example.org>", "bo@example.org"}));
}
