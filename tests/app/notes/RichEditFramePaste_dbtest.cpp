#include "app/notes/RichEditFrame.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPictures.h"
#include "DialogDriver.h"
#include "controls/InsertSymbolDialog.h"
#include "foundation/settings/LangStr.h"
#include "foundation/core/Clipboard.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/ClipboardCopy.h"
#include "richtext/PictureImport.h"
#include "richtext/RichDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace ZelkTest;

// What the page takes from the clipboard, and what it puts there.
namespace
{
QByteArray Png(int width, int height)
{
  return PngBytes(width, height, Qt::transparent);
}

// Web pictures that come only once the test lets them, or never.
class TWaitingFetcher : public IPictureFetcher
{
public:
  std::atomic<int> Asked = 0;
  QByteArray Fetch(const QString&, const std::atomic<bool>& cancel) override
  {
    ++Asked;
    while (!cancel)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return {};
  }
};

class RichEditFramePasteTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    FFrame.resize(600, 400);
    FFrame.show();
    TNote* note = FNotes.AddNew();
    note->SetidTree(AddNoteTree(FVault.DB()));
    note->SetTitle("Trip");
    note->Store(false);
    for (const char* name : {"Plans", "Costs"})
    {
      TNoteTab* tab = note->GetTabs().AddNew();
      tab->SetSubject(name);
      tab->SetText("before after");
      tab->Store(false);
    }
    FFrame.Load(note);
    FFrame.Editor->setFocus();
    QTextCursor caret = FFrame.Editor->textCursor();
    caret.setPosition(7);
    FFrame.Editor->setTextCursor(caret);
  }
  void TearDown() override
  {
    TRichEditFrame::PictureFetcher() = nullptr;
    FFrame.Done();
  }
  QString Text() const { return FFrame.Editor->toPlainText(); }
  int Pictures() const
  {
    int count = 0;
    for (QTextBlock block = FFrame.Editor->document()->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        count += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    return count;
  }

  SettingsSandbox FSandbox;
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
  TRichEditFrame FFrame;
};

TEST_F(RichEditFramePasteTest, PasteTakesItemLinksThenAPictureThenAPageThenText)
{
  struct TCase
  {
    const char* What;
    std::function<void(QMimeData&)> Fill;
    QString Text;
    int Pictures;
  } cases[] = {
    {"item links before the text beside them",
     [](QMimeData& data) {
       data.setData(CF_ITEMLINK, ItemLinkRecord({{"zelk://Notes/1", "One"}, {"zelk://Notes/2", "Two"}}));
       data.setText("zelk://Notes/1, zelk://Notes/2");
     },
     "before One, Twoafter", 0},
    {"unreadable links leave the text",
     [](QMimeData& data) {
       data.setData(CF_ITEMLINK, QByteArray("\xff\xff\xff\x7f", 4));
       data.setText("text ");
     },
     "before text after", 0},
    {"a picture without text", [](QMimeData& data) { data.setData("image/png", Png(4, 3)); },
     "before \xef\xbf\xbc"
     "after",
     1},
    {"a picture beside text is the text",
     [](QMimeData& data) {
       data.setData("image/png", Png(4, 3));
       data.setText("words ");
     },
     "before words after", 0},
    {"a page before its text",
     [](QMimeData& data) {
       data.setHtml("<b>page</b> ");
       data.setText("text");
     },
     "before page after", 0},
    {"RTF",
     [](QMimeData& data) {
       data.setData(CF_RTF, "{\\rtf1 {\\b rtf} \\par}");
       data.setText("text");
     },
     "before rtf after", 0},
  };
  for (const TCase& c : cases)
  {
    QTextCursor caret = FFrame.Editor->textCursor();
    caret.select(QTextCursor::Document);
    caret.insertText("before after");
    caret.setPosition(7);
    FFrame.Editor->setTextCursor(caret);
    QMimeData data;
    c.Fill(data);
    EXPECT_TRUE(FFrame.RichViewEditPaste(data)) << c.What;
    EXPECT_EQ(Text(), QString::fromUtf8(c.Text.toUtf8())) << c.What;
    EXPECT_EQ(Pictures(), c.Pictures) << c.What;
  }
  QMimeData nothing;
  nothing.setData("application/x-unknown", "x");
  EXPECT_FALSE(FFrame.RichViewEditPaste(nothing));
}

TEST_F(RichEditFramePasteTest, APastedPicturesAlphaIsOpaqueAndOnePasteIsOneUndoStep)
{
  QMimeData data;
  data.setData("image/png", Png(5, 5));
  ASSERT_TRUE(FFrame.RichViewEditPaste(data));
  QTextCursor picture(FFrame.Editor->document());
  picture.setPosition(8);
  const QString name = picture.charFormat().toImageFormat().name();
  const QImage image = FFrame.Editor->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(qAlpha(image.pixel(2, 2)), 255);
  FFrame.UndoExecute();
  EXPECT_EQ(Text(), "before after");
}

TEST_F(RichEditFramePasteTest, CopyGivesEveryFormatAndCopyLinkTheRecord)
{
  QTextCursor word = FFrame.Editor->textCursor();
  word.setPosition(0);
  word.setPosition(6, QTextCursor::KeepAnchor);
  FFrame.Editor->setTextCursor(word);
  ASSERT_TRUE(FFrame.CopyExecute());
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(data->text(), "before");
  EXPECT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->hasFormat(CF_RTF));

  // A link at the caret: its record and its target as text.
  QTextCursor link = FFrame.Editor->textCursor();
  link.setPosition(7);
  link.setPosition(12, QTextCursor::KeepAnchor);
  QTextCharFormat format = link.charFormat();
  format.setAnchor(true);
  format.setAnchorHref("https://example.org/");
  link.setCharFormat(format);
  link.setPosition(9);
  FFrame.Editor->setTextCursor(link);
  FFrame.CopyLinkExecute();
  data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(data->data(CF_ITEMLINK), ItemLinkRecord({{"https://example.org/", "after"}}));
  EXPECT_EQ(data->text(), "https://example.org/");

  // The tab shown: the note's address with the tab's id.
  FFrame.TabCopyLinkClick();
  data = QGuiApplication::clipboard()->mimeData();
  const QString target = FFrame.Note()->GetItemLink() + "/" + QString::number(FFrame.CurrentTab()->GetidItem());
  EXPECT_EQ(data->data(CF_ITEMLINK), ItemLinkRecord({{target, "Trip (Plans)"}}));
  EXPECT_EQ(data->text(), target);
}

TEST_F(RichEditFramePasteTest, APagesPicturesComeOffTheWindowsThreadAndCancelGivesPlaceholders)
{
  TWaitingFetcher fetcher;
  TRichEditFrame::PictureFetcher() = &fetcher;
  QMimeData data;
  data.setHtml("<p>pictures <img src='http://127.0.0.1:9/a.png'><img src='http://127.0.0.1:9/b.png'></p>");
  int timerTicks = 0;
  QTimer ticking;
  QObject::connect(&ticking, &QTimer::timeout, [&] {
    // The window's own events run meanwhile; a second paste waits for the first.
    ++timerTicks;
    EXPECT_TRUE(FFrame.ImportingPictures());
    EXPECT_FALSE(FFrame.RichViewEditPaste(data));
    if (timerTicks == 3)
      FFrame.CancelPictureImport();
  });
  ticking.start(30);
  ASSERT_TRUE(FFrame.RichViewEditPaste(data));
  ticking.stop();
  EXPECT_GE(timerTicks, 3);
  EXPECT_FALSE(FFrame.ImportingPictures());
  EXPECT_EQ(fetcher.Asked, 1);
  EXPECT_TRUE(Text().contains("pictures"));
  EXPECT_EQ(Pictures(), 2);
}

TEST_F(RichEditFramePasteTest, ASymbolGoesInInItsFontAndTypingKeepsTheFormatBefore)
{
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  FFrame.Editor->setCurrentCharFormat(bold);
  WhenShown<TfrmRVInsertSymbol>([](TfrmRVInsertSymbol* dialog) {
    dialog->SelectBlock(5);  // currency symbols from U+20A0
    if (!GiveFocus(dialog->dg))
    {
      ADD_FAILURE() << "the grid got no focus";
      dialog->reject();
      return;
    }
    dialog->dg->selectionModel()->setCurrentIndex(dialog->Model->index(0, 12), QItemSelectionModel::ClearAndSelect);
    dialog->btnOk->click();
  });
  FFrame.InsSymbolExecute();
  EXPECT_EQ(Text(), QString("before ") + QChar(0x20AC) + "after");
  QTextCursor symbol(FFrame.Editor->document());
  symbol.setPosition(8);
  EXPECT_FALSE(symbol.charFormat().fontFamilies().toStringList().isEmpty());
  EXPECT_EQ(symbol.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(FFrame.Editor->currentCharFormat().fontFamilies(), bold.fontFamilies());
  QTest::keyClicks(FFrame.Editor, "x");
  EXPECT_EQ(Text(), QString("before ") + QChar(0x20AC) + "xafter");

  // Cancel inserts nothing.
  WhenShown<TfrmRVInsertSymbol>([](TfrmRVInsertSymbol* dialog) { dialog->btnCancel->click(); });
  FFrame.InsSymbolExecute();
  EXPECT_EQ(Text(), QString("before ") + QChar(0x20AC) + "xafter");
}

TEST_F(RichEditFramePasteTest, CopyingATabPutsTheNoteWithThatTabAloneAndLeavesTheVaultsTabs)
{
  FFrame.SelectTab(1);
  ASSERT_EQ(FFrame.CurrentTab()->FSubject, "Costs");
  FFrame.TabCopyMIClick();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(CF_NOTE));
  EXPECT_TRUE(data->text().contains("Trip"));

  // Pasted, it is the note with the tab chosen by its id, not by its place.
  QByteArray bytes = data->data(CF_NOTE);
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  TNoteList pasted(FVault.DB());
  pasted.LoadFromStream(stream);
  ASSERT_EQ(pasted.Count(), 1);
  ASSERT_EQ(pasted.Items(0)->GetTabs().Count(), 1);
  EXPECT_EQ(pasted.Items(0)->GetTabs().Items(0)->FSubject, "Costs");

  // The source note keeps both of its tabs in the vault.
  TNoteList stored(FVault.DB());
  stored.Load(QString::number(FFrame.Note()->GetidItem()));
  ASSERT_EQ(stored.Count(), 1);
  stored.Items(0)->LoadTabs(false);
  EXPECT_EQ(stored.Items(0)->GetTabs().Count(), 2);
}

TEST_F(RichEditFramePasteTest, APageDroppedFromAnotherProgramIsPastedWhereItFalls)
{
  QMimeData data;
  data.setHtml("<b>dropped</b> <script>bad()</script>");
  data.setText("dropped");
  // At the start of the text.
  const QPoint point = FFrame.Editor->cursorRect(QTextCursor(FFrame.Editor->document())).center();
  QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FFrame.Editor->viewport(), &enter);
  QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FFrame.Editor->viewport(), &move);
  QDropEvent drop(point, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(FFrame.Editor->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text().contains("dropped"); }));
  EXPECT_TRUE(Text().startsWith("dropped"));
  EXPECT_FALSE(Text().contains("bad"));
  QTextCursor word(FFrame.Editor->document());
  word.setPosition(2);
  EXPECT_EQ(word.charFormat().fontWeight(), QFont::Bold);
}
}

