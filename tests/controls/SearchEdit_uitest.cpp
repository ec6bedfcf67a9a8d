/*
 * Types, clicks and moves the focus in a real window to test a search box with a drop-down list of
 * suggestions. SearchForm supplies the window, records the texts reported through OnChange and
 * reads back the rows of the open list. Most tests type a prefix, then look at the list, the box
 * text and the recorded changes. One test attaches the search history and follows it into the
 * settings file and back.
 */
#include "controls/SearchEdit.h"

#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "controls/PassFindHistory.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/Params.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// A window with the find box above a second edit that can take the focus from it.
class SearchForm
{
public:
  explicit SearchForm(const QStringList& entries = {})
  {
    // The layout and both edits are children of FForm and are deleted with it, so the class frees
    // nothing itself.
    auto* layout = new QVBoxLayout(&FForm);
    Box = new TMySearchEdit(&FForm);
    Other = new QLineEdit(&FForm);
    layout->addWidget(Box);
    layout->addWidget(Other);
    layout->addStretch();
    Box->SetListItems(entries);
    Box->OnChange = [this](TMySearchEdit* sender) { Changes << sender->text(); };
    FForm.resize(320, 220);
    FForm.move(60, 60);
    FForm.show();
    FForm.activateWindow();
    // The window system activates a window with a delay, and the box gets keyboard focus only in
    // an active one. EXPECT is used because a gtest ASSERT returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&FForm));
    Box->setFocus();
  }

  // Gives an empty result both when no list is open and when an open one has no rows. Tests that
  // care about the difference check DropDown() as well.
  QStringList Listed() const
  {
    QStringList rows;
    if (TDropDownListBox* list = Box->DropDown())
      for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
  }

  QWidget FForm;
  TMySearchEdit* Box = nullptr;
  QLineEdit* Other = nullptr;
  QStringList Changes;
};

const QStringList Entries = {"ABC", "abd", "xab"};
}

TEST(SearchEditTest, TheListHoldsTheEntriesThatBeginWithTheTypedText)
{
  struct Case
  {
    QString Typed;
    QStringList Listed;
  };
  const Case cases[] = {
    {"ab", {"ABC", "abd"}},  // any case, in the order given, prefix only
    {"X", {"xab"}},
    {"abz", {}},  // no match: no list
    {"", {}},     // an empty box: no list
  };
  for (const Case& c : cases)
  {
    SearchForm form(Entries);
    QTest::keyClicks(form.Box, c.Typed);
    EXPECT_EQ(form.Listed(), c.Listed) << c.Typed.toStdString();
    EXPECT_EQ(form.Box->DropDown() != nullptr, !c.Listed.isEmpty()) << c.Typed.toStdString();
  }
}

TEST(SearchEditTest, AListOfManyMatchesIsFiveRowsHighAndScrolls)
{
  QStringList many;
  for (int i = 0; i < 7; ++i)
    many << QString("entry %1").arg(i);
  SearchForm form(many);
  QTest::keyClicks(form.Box, "en");
  TDropDownListBox* list = form.Box->DropDown();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 7);
  // Seven rows match but only five fit, so the height is five rows plus the frame above and below,
  // and the other two are reached by scrolling.
  EXPECT_EQ(list->height(), 5 * list->sizeHintForRow(0) + 2 * list->frameWidth());
  EXPECT_EQ(list->width(), form.Box->width());
  // It opens just under the box.
  EXPECT_EQ(list->geometry().topLeft(), form.Box->mapToGlobal(QPoint(0, form.Box->height() - 1)));
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

  QTest::keyClicks(form.Box, "try 3");  // narrowing resizes the open list
  // The text is now "entry 3", which one row matches. The same list object has to be kept and
  // shrunk, not replaced by a new one.
  ASSERT_EQ(form.Box->DropDown(), list);
  EXPECT_EQ(list->height(), list->sizeHintForRow(0) + 2 * list->frameWidth());
}

TEST(SearchEditTest, EscapeClosesTheListAndEmptiesTheBox)
{
  SearchForm form(Entries);
  QTest::keyClicks(form.Box, "ab");
  ASSERT_NE(form.Box->DropDown(), nullptr);
  QTest::keyClick(form.Box, Qt::Key_Escape);
  EXPECT_EQ(form.Box->DropDown(), nullptr);
  EXPECT_EQ(form.Box->text(), "");

  QTest::keyClicks(form.Box, "zz");  // no list: Escape empties the box as well
  ASSERT_EQ(form.Box->DropDown(), nullptr);
  QTest::keyClick(form.Box, Qt::Key_Escape);
  EXPECT_EQ(form.Box->text(), "");
}

TEST(SearchEditTest, AChosenEntryFillsTheBoxWithoutReopeningTheList)
{
  for (const bool byMouse : {false, true})
  {
    SearchForm form(Entries);
    QTest::keyClicks(form.Box, "ab");
    TDropDownListBox* list = form.Box->DropDown();
    ASSERT_NE(list, nullptr);
    if (byMouse)
    {
      // Row 1 is "abd", the entry the keyboard branch also reaches, so both branches share the
      // checks below.
      const QPoint second = list->visualItemRect(list->item(1)).center();
      QTest::mouseMove(list->viewport(), second);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    }
    else
    {
      // The arrows move the list's selection; the caret stays in the box.
      QTest::keyClick(form.Box, Qt::Key_Down);
      // No row is selected when the list opens, so the first Down goes to "ABC" and the second to
      // "abd".
      QTest::keyClick(form.Box, Qt::Key_Down);
      EXPECT_EQ(form.Box->text(), "ab");
      QTest::keyClick(form.Box, Qt::Key_Return);
    }
    EXPECT_EQ(form.Box->text(), "abd") << byMouse;
    EXPECT_EQ(form.Box->selectedText(), "abd") << byMouse;
    EXPECT_EQ(form.Box->DropDown(), nullptr) << byMouse;
    EXPECT_EQ(form.Changes.last(), "abd");

    // The chosen text is selected as a whole, and Backspace would delete all of it. End drops the
    // selection first, so only the "d" goes and "ab" matches two entries again.
    QTest::keyClick(form.Box, Qt::Key_End);
    QTest::keyClick(form.Box, Qt::Key_Backspace);  // the next typed key opens it again
    EXPECT_EQ(form.Listed(), QStringList({"ABC", "abd"})) << byMouse;
  }
}

TEST(SearchEditTest, EnterWithoutASelectedEntryReachesTheHost)
{
  SearchForm form(Entries);
  int hostKeys = 0;
  form.Box->OnKeyDown = [&](TMySearchEdit*, QKeyEvent* event) {
    // Counts only Return, because the typed letters may pass through the same handler.
    hostKeys += event->key() == Qt::Key_Return;
    return false;
  };
  QTest::keyClicks(form.Box, "ab");
  ASSERT_NE(form.Box->DropDown(), nullptr);
  QTest::keyClick(form.Box, Qt::Key_Return);
  // The list is open but no row was chosen with the arrows, so Return is left to the host and the
  // text stays as typed.
  EXPECT_EQ(hostKeys, 1);
  EXPECT_EQ(form.Box->text(), "ab");
}

TEST(SearchEditTest, PastedLinesJoinWithABlank)
{
  SearchForm form;
  QGuiApplication::clipboard()->setText("a\r\nb");
  QTest::keyClick(form.Box, Qt::Key_V, Qt::ControlModifier);
  // The carriage return and line feed together become one blank, not two.
  EXPECT_EQ(form.Box->text(), "a b");
  // The host never sees the text with the line break.
  EXPECT_EQ(form.Changes, QStringList{"a b"});
}

TEST(SearchEditTest, TheCrossEmptiesTheBox)
{
  SearchForm form;
  QTest::keyClicks(form.Box, "needle");
  // The position is taken while the cross is showing and used again for the second click, when the
  // box is empty.
  const QPoint cross = form.Box->CancelButtonRect().center();
  QTest::mouseClick(form.Box, Qt::LeftButton, {}, cross);
  EXPECT_EQ(form.Box->text(), "");
  // Empty, the box has no cross: a click there only places the caret.
  QTest::mouseClick(form.Box, Qt::LeftButton, {}, cross);
  // There is one entry for each typed letter and a single empty one for the first click. The
  // second click changes nothing and so reports nothing.
  EXPECT_EQ(form.Changes, QStringList({"n", "ne", "nee", "need", "needl", "needle", ""}));
}

TEST(SearchEditTest, TheListClosesWhenTheWindowIsTouchedOrTheBoxLosesTheFocus)
{
  // The ways to lose the list are a click on the blank part of the window below the edits, a move
  // of the window, and a change of focus inside it.
  const std::function<void(SearchForm&)> touches[] = {
    [](SearchForm& form) { QTest::mouseClick(&form.FForm, Qt::LeftButton, {}, QPoint(300, 200)); },
    [](SearchForm& form) { form.FForm.move(form.FForm.pos() + QPoint(10, 10)); },
    [](SearchForm& form) { form.Other->setFocus(); },
  };
  for (const auto& touch : touches)
  {
    SearchForm form(Entries);
    QTest::keyClicks(form.Box, "ab");
    ASSERT_NE(form.Box->DropDown(), nullptr);
    touch(form);
    // Lets events that are still queued arrive before the list is checked.
    QApplication::processEvents();
    EXPECT_EQ(form.Box->DropDown(), nullptr);
    EXPECT_EQ(form.Box->text(), "ab");  // closed without applying
  }
}

TEST(SearchEditTest, TheSearchButtonTakesRoomOnlyWithAMenu)
{
  SearchForm form;
  EXPECT_FALSE(form.Box->SearchButton()->isVisible());
  QMenu menu;
  menu.addAction("field");
  form.Box->SetPopup(&menu);
  EXPECT_TRUE(form.Box->SearchButton()->isVisible());
  EXPECT_GT(form.Box->SearchButton()->width(), 0);
  // The text begins after the button.
  EXPECT_GT(form.Box->textMargins().left(), form.Box->SearchButton()->geometry().left());
}

TEST(SearchEditTest, RecentSearchesKeepTheNewestFifteenInTheSettings)
{
  ZelkTest::SettingsSandbox sandbox;
  // The sandbox has to exist before the settings are loaded, so that the test works on its own
  // settings.
  Params::InitParam();
  SearchForm form;
  AttachPassFind(form.Box);
  for (int i = 1; i <= 16; ++i)
  {
    form.Box->setText(QString("search %1").arg(i));
    // A search enters the history when the box loses the focus, not when its text is set, so each
    // round has to leave the box and come back.
    form.Other->setFocus();  // leaving the box keeps its text
    form.Box->setFocus();
  }
  form.Box->setText("SEARCH 16");  // the same search in another case moves up, not twice
  form.Other->setFocus();
  // The loop already left 16 searches. "SEARCH 16" replaces "search 16" at the top, so the number
  // stays the same; in memory the list may hold more than the fifteen that are saved.
  EXPECT_EQ(Params::PassFind.size(), 16);
  EXPECT_EQ(form.Box->ListItems(), Params::PassFind);
  Params::SaveParam();

  TIniFile ini(Params::IniFileName);
  QStringList stored;
  for (int key = 1; key <= 16; ++key)
    stored << ini.ReadString("PassFind", QString::number(key));
  // Keys 1 to 15 hold "SEARCH 16" and then 15 down to 2. "search 1" would be the sixteenth, so key
  // 16 reads back empty.
  QStringList expected = {"SEARCH 16"};
  for (int i = 15; i >= 2; --i)
    expected << QString("search %1").arg(i);
  expected << "";  // the oldest is not written
  EXPECT_EQ(stored, expected);

  // Read back at the next start, the box offers them in the same order.
  Params::ResetParams();
  Params::InitParam();
  EXPECT_EQ(Params::PassFind, expected.mid(0, 15));
  Params::ResetParams();
}

TEST(SearchEditTest, ScreenshotWithTheListOpen)
{
  SearchForm form({"bank login", "Bahn card", "mail", "bakery account"});
  QMenu menu;
  menu.addAction("field");
  form.Box->SetPopup(&menu);
  form.Box->SetGrayText("Find");
  form.Box->SetHasTextBorderColor(QColor(0x3a6ea5));
  QTest::keyClicks(form.Box, "ba");
  TDropDownListBox* list = form.Box->DropDown();
  ASSERT_NE(list, nullptr);
  QTest::keyClick(form.Box, Qt::Key_Down);

  // The window and the list above it, as the screen shows them.
  const QRect area = form.FForm.frameGeometry().united(list->geometry());
  QImage shot(area.size(), QImage::Format_ARGB32);
  shot.fill(Qt::white);
  QPainter painter(&shot);
  painter.drawPixmap(form.FForm.geometry().topLeft() - area.topLeft(), form.FForm.grab());
  painter.drawPixmap(list->geometry().topLeft() - area.topLeft(), list->grab());
  painter.end();
  EXPECT_TRUE(shot.save(ZelkTest::ArtifactPath("controls/SearchEdit-list.png")));

  // And empty, with its prompt.
  form.Box->clear();
  EXPECT_TRUE(form.FForm.grab().save(ZelkTest::ArtifactPath("controls/SearchEdit-empty.png")));
}
