/*
 * Tests a completion list that opens beside an editor while the editor keeps the keyboard focus. A
 * small host object filters the editor's key presses: an open list sees a key first, "#" makes a
 * new list, and other characters are passed on to the list, which narrows its entries by the word
 * so far. Choices come back through a signal and are collected for comparison. The last two tests
 * call the list directly, to reach settings the host does not use. A tag list is deleted when its
 * word ends, so guarded pointers hold it and the tests check them before use.
 */
#include "controls/PopListForm.h"

#include "TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace
{
// An editor that completes tags the way the editors do: "#" opens a list of the tags, every
// further key goes to the list first, and what the list does not use is typed.
class CompletingEditor : public QObject
{
public:
  explicit CompletingEditor(QStringList tags) : FTags(std::move(tags))
  {
    FEdit.resize(300, 120);
    // The filter sits on the edit itself, so a key press passes through eventFilter before the
    // edit can type it.
    FEdit.installEventFilter(this);
  }

  // The focus checks and key presses need an active window, hence the wait. A failed ASSERT leaves
  // only this helper, not the test that called it.
  void Show(QPoint topLeft = {40, 40})
  {
    FEdit.move(topLeft);
    FEdit.show();
    FEdit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FEdit));
    FEdit.setFocus();
  }
  void Type(const QString& text) { QTest::keyClicks(&FEdit, text); }
  void Key(Qt::Key key) { QTest::keyClick(&FEdit, key); }
  QRect CaretOnScreen() const
  {
    // cursorRect is in the viewport's coordinates, so it is mapped through the viewport; mapping
    // through the edit would be off by its frame.
    const QRect caret = FEdit.cursorRect();
    return QRect(FEdit.viewport()->mapToGlobal(caret.topLeft()), caret.size());
  }

  QTextEdit FEdit;
  // Turns null when the list is destroyed, whether by the filter below or by the list's own end.
  QPointer<TPopListForm> FList;
  QStringList FTags;
  // What OnItemSelected reported, in order: the index and the word as typed, not the entry's text.
  // Choosing "personal" after "#p" gives {1, "p"}.
  QList<std::pair<int, QString>> FChosen;

protected:
  // True swallows the key, false lets the edit type it. The list hears of a character before the
  // edit has inserted it, so it keeps the word itself instead of reading it from the text.
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched != &FEdit || event->type() != QEvent::KeyPress)
      return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys the list uses up end here, which is why Enter on an entry adds no line break to the
    // text.
    if (FList && FList->CheckKeyDown(key->key()))
      return true;
    const QString text = key->text();
    if (text == "#")
    {
      // A new "#" replaces a list left from an earlier word. Deleting a null pointer does nothing,
      // so the first "#" needs no check.
      delete FList;
      FList = new TPopListForm(&FEdit);
      FList->SetSymbol(QChar(TPopListForm::psTag));
      TPopListEntries entries;
      for (const QString& tag : FTags)
        entries.append({tag, -1});
      FList->SetList(entries);
      QObject::connect(FList, &TPopListForm::OnItemSelected, this,
                       [this](TPopListForm*, int index, const QString& word, qintptr) {
                         FChosen.append({index, word});
                       });
    }
    else if (FList && !text.isEmpty() && (text[0] >= QChar(u' ') || text[0] == QChar(u'\b')))
    {
      // Printable characters and Backspace get here; Tab and Enter lie below the blank and reach
      // the list through CheckKeyDown alone. The "#" only creates the list, so after "#p" the word
      // is "p". The extra pixel sets the list just under the caret.
      const QRect caret = CaretOnScreen();
      FList->CheckAndShowList(text[0], caret.bottomLeft() + QPoint(0, 1), caret.height());
    }
    return false;
  }
};

QStringList Rows(const TPopListForm& list)
{
  QStringList rows;
  for (int i = 0; i < list.ListLB->count(); ++i)
    rows << list.ListLB->item(i)->text();
  return rows;
}

// The editor with the list where it stands on the screen, as a user sees both.
void SaveScreenshot(const QWidget& window, const TPopListForm& list, const QString& name)
{
  // The picture covers both windows on the screen, and each is drawn at its offset from the common
  // corner. The window's frame counts for the size, but grab() paints only the inside, so that is
  // placed by geometry().
  const QRect both = window.frameGeometry().united(list.geometry());
  QPixmap shot(both.size());
  shot.fill(Qt::darkGray);
  QPainter painter(&shot);
  painter.drawPixmap(window.geometry().topLeft() - both.topLeft(), const_cast<QWidget&>(window).grab());
  painter.drawPixmap(list.geometry().topLeft() - both.topLeft(), const_cast<TPopListForm&>(list).grab());
  painter.end();
  ASSERT_TRUE(shot.save(ZelkTest::ArtifactPath(name)));
}
}

TEST(PopListForm, CompletesWhileTheEditorKeepsTheFocus)
{
  CompletingEditor editor({"Private", "personal", "Work"});
  editor.Show();
  editor.Type("#p");
  ASSERT_TRUE(editor.FList);
  ASSERT_TRUE(editor.FList->isVisible());
  // Matching ignores case, and the rows keep the order in which the tags were given.
  EXPECT_EQ(Rows(*editor.FList), (QStringList{"Private", "personal"}));
  EXPECT_TRUE(editor.FEdit.hasFocus());
  EXPECT_EQ(QApplication::activeWindow(), &editor.FEdit);
  // Below the caret line, at the start of the word.
  EXPECT_GE(editor.FList->geometry().top(), editor.CaretOnScreen().bottom());
  SaveScreenshot(editor.FEdit, *editor.FList, "PopListForm.png");

  // The first entry is current when the list opens, so one Down reaches index 1.
  editor.Key(Qt::Key_Down);
  editor.Key(Qt::Key_Return);
  EXPECT_EQ(editor.FChosen, (QList<std::pair<int, QString>>{{1, "p"}}));
  EXPECT_EQ(editor.FEdit.toPlainText(), "#p");  // Enter chose and was not typed
  // The list goes by a deferred deletion, so the guarded pointer clears only once such events have
  // been delivered.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(editor.FList);  // a tag list ends with its word
}

TEST(PopListForm, EscapeAndWordEndingKeysClose)
{
  // Escape is used up; the keys that end a word close the list and still reach the editor.
  struct Case
  {
    Qt::Key Key;
    QString TextAfter;
  };
  for (const Case& c : {Case{Qt::Key_Escape, "#pe"}, Case{Qt::Key_Comma, "#pe,"}, Case{Qt::Key_Tab, "#pe\t"}})
  {
    SCOPED_TRACE(c.Key);
    CompletingEditor editor({"Private", "personal", "Work"});
    editor.Show();
    editor.Type("#pe");
    ASSERT_TRUE(editor.FList && editor.FList->isVisible());
    EXPECT_EQ(Rows(*editor.FList), QStringList{"personal"});
    editor.Key(c.Key);
    // The list may be hidden or already deleted, so the pointer is tested before it is used.
    EXPECT_TRUE(!editor.FList || !editor.FList->isVisible());
    EXPECT_TRUE(editor.FChosen.isEmpty());
    EXPECT_EQ(editor.FEdit.toPlainText(), c.TextAfter);
  }
}

TEST(PopListForm, NarrowsWidensAndEndsWithTheWord)
{
  CompletingEditor editor({"Private", "personal", "Work", "Prize"});
  editor.Show();
  editor.Type("#pri");
  ASSERT_TRUE(editor.FList);
  EXPECT_EQ(Rows(*editor.FList), (QStringList{"Private", "Prize"}));
  editor.Type("x");  // no tag left: the list closes
  EXPECT_TRUE(!editor.FList || !editor.FList->isVisible());

  CompletingEditor back({"Private", "personal"});
  back.Show();
  back.Type("#pr");
  // Backspace shortens the word from "pr" to "p", and "personal" matches again.
  back.Key(Qt::Key_Backspace);
  ASSERT_TRUE(back.FList && back.FList->isVisible());
  EXPECT_EQ(Rows(*back.FList), (QStringList{"Private", "personal"}));
  // Up at the first entry and Down at the last stay where they are.
  back.Key(Qt::Key_Up);
  EXPECT_EQ(back.FList->ListLB->currentRow(), 0);
  back.Key(Qt::Key_Down);
  back.Key(Qt::Key_Down);
  EXPECT_EQ(back.FList->ListLB->currentRow(), 1);
  back.Key(Qt::Key_Backspace);  // the empty word: nothing to show
  ASSERT_TRUE(back.FList);
  EXPECT_FALSE(back.FList->isVisible());
  // Still a tag list: the completion goes on, although nothing is shown.
  EXPECT_EQ(back.FList->Symbol(), QChar(TPopListForm::psTag));
  // The word is already empty, so this Backspace stands for the one that removes the "#" itself.
  // It goes straight to the list, not through the editor.
  back.FList->CheckAndShowList(QChar(u'\b'), {}, 10);  // one more ends the completion
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(back.FList);
}

TEST(PopListForm, NineEntriesShowEightRowsAndAScrollBar)
{
  QStringList tags;
  for (int i = 1; i <= 9; ++i)
    tags << QString("tag%1").arg(i);
  CompletingEditor editor(tags);
  editor.Show();
  editor.Type("#t");
  ASSERT_TRUE(editor.FList && editor.FList->isVisible());
  EXPECT_EQ(editor.FList->ListLB->count(), 9);
  // The height is 7 pixels plus whole rows, eight at most: nine entries give 7 + 8 rows, and the
  // single "tag9" further down gives 7 + 1.
  EXPECT_EQ(editor.FList->height(), 7 + 8 * editor.FList->EntryHeight());
  EXPECT_TRUE(editor.FList->ListLB->verticalScrollBar()->isVisible());
  EXPECT_EQ(editor.FList->ListLB->viewport()->height() / editor.FList->EntryHeight(), 8);

  // Empties the word "t" first, so that "tag9" is typed as a whole word after the "#".
  editor.Key(Qt::Key_Backspace);
  editor.Type("tag9");
  EXPECT_EQ(editor.FList->height(), 7 + editor.FList->EntryHeight());
}

TEST(PopListForm, OpensAboveTheCaretNearTheBottomOfTheScreen)
{
  const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
  CompletingEditor editor({"Private", "personal", "Work"});
  editor.FEdit.resize(300, 40);
  editor.Show({40, screen.bottom() - 40});
  editor.Type("#p");
  ASSERT_TRUE(editor.FList && editor.FList->isVisible());
  const QRect caret = editor.CaretOnScreen();
  // Makes sure of the set-up: if the list did fit below the caret, the checks after this would say
  // nothing about opening above.
  ASSERT_GT(caret.bottom() + editor.FList->height(), screen.bottom());  // no room below
  EXPECT_LE(editor.FList->geometry().bottom(), caret.top());
  EXPECT_LE(editor.FList->geometry().bottom(), screen.bottom());
  EXPECT_TRUE(editor.FEdit.hasFocus());
}

TEST(PopListForm, ClickOutsideClosesClickOnEntryChooses)
{
  CompletingEditor editor({"Private", "personal", "Work"});
  editor.Show();
  editor.Type("#p");
  ASSERT_TRUE(editor.FList && editor.FList->isVisible());
  // Item rectangles are in the coordinates of the list's viewport, so the click has to go there
  // too.
  const QRect second = editor.FList->ListLB->visualItemRect(editor.FList->ListLB->item(1));
  QTest::mouseClick(editor.FList->ListLB->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(editor.FChosen, (QList<std::pair<int, QString>>{{1, "p"}}));
  EXPECT_TRUE(editor.FEdit.hasFocus());

  editor.Type(" #w");
  ASSERT_TRUE(editor.FList && editor.FList->isVisible());
  QTest::mouseClick(editor.FEdit.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(!editor.FList || !editor.FList->isVisible());
  // Still the one choice from the click on the entry; the click in the editor added none.
  EXPECT_EQ(editor.FChosen.size(), 1);
}

TEST(PopListForm, UnknownWordsAreReportedWhenTheWordEnds)
{
  // A host list that stays between words and takes new words: with nothing matching, a
  // blank or comma ends the word and reports it; keys that move the caret do too.
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Comma, Qt::Key_Return, Qt::Key_Left})
  {
    SCOPED_TRACE(key);
    QTextEdit edit;
    TPopListForm list(&edit);
    list.SetSymbol(QChar(TPopListForm::psHostList1));
    list.SetUnknownWords(true);
    list.SetList({{"Private", -1}});
    QList<std::pair<int, QString>> chosen;
    QObject::connect(&list, &TPopListForm::OnItemSelected,
                     [&](TPopListForm*, int index, const QString& word, qintptr object) {
                       EXPECT_EQ(object, 0);
                       chosen.append({index, word});
                     });
    // Hands over the whole word at once where the editor sends single characters. Nothing matches
    // "newtag", so the list stays hidden but remembers the word.
    list.CheckAndShowList(QString("newtag"), {10, 10}, 12);
    EXPECT_FALSE(list.isVisible());
    // False leaves the key to the editor. The word is reported during this call, with -1 for the
    // index because no entry was chosen.
    EXPECT_FALSE(list.CheckKeyDown(key));
    EXPECT_EQ(chosen, (QList<std::pair<int, QString>>{{-1, "newtag"}}));
    EXPECT_TRUE(list.CurWord().isEmpty());
    EXPECT_EQ(list.Symbol(), QChar(TPopListForm::psHostList1));  // kept for the next word
  }
}

TEST(PopListForm, AShowAllListOpensWithEveryEntryBeforeAWordIsTyped)
{
  CompletingEditor editor({});
  editor.Show();
  for (const bool all : {false, true})
  {
    SCOPED_TRACE(all);
    auto* list = new TPopListForm(&editor.FEdit);
    QPointer<TPopListForm> guard(list);
    // An empty word normally shows nothing. With show-all set it shows every entry in the order
    // given, "Zeta" before "alpha".
    list->SetShowAll(all);
    list->SetList({{"Zeta", 0}, {"alpha", 1}});
    list->CheckAndShowList(QString(), editor.CaretOnScreen().bottomLeft(), 10);
    EXPECT_EQ(list->isVisible(), all);
    if (all)
    {
      EXPECT_EQ(Rows(*list), (QStringList{"Zeta", "alpha"}));
    }
    // Goes through the guard, which is null if the list has already deleted itself; the plain
    // pointer would dangle then.
    delete guard.data();
  }
}
