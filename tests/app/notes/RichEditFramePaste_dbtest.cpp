/*
 * Drives a note editor frame through pasting, copying, dropping, and inserting or saving pictures
 * and symbols, then checks the resulting page, clipboard or files. The fixture stores one note
 * with two tabs in a test vault, loads it into a shown frame and puts the caret in the middle of a
 * known text, so the tests can work with fixed character positions. Paste tests fill a QMimeData
 * and hand it straight to the frame, while copy tests read back the system clipboard. Dialogs and
 * file choosers are answered by handlers that have to be in place before the command that opens
 * them runs.
 */
#include "app/notes/RichEditFrame.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "OfficeConvert.h"
#include "TestPictures.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "DialogDriver.h"
#include "controls/InsertSymbolDialog.h"
#include "foundation/settings/LangStr.h"
#include "foundation/core/Clipboard.h"
#include "model/items/Attachment.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/ClipboardCopy.h"
#include "richtext/PictureImport.h"
#include "richtext/RichDocument.h"
#include "model/items/MemoryStream.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QTextEdit>
#include <QImageReader>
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
// The picture is fully transparent, so a test that finds opaque pixels after a paste knows that
// the paste changed them.
QByteArray Png(int width, int height)
{
  return PngBytes(width, height, Qt::transparent);
}

// Web pictures that come only once the test lets them, or never.
class TWaitingFetcher : public IPictureFetcher
{
public:
  // Atomic because the count goes up on the fetching thread while the test reads it on its own.
  std::atomic<int> Asked = 0;
  // Blocks until the cancel flag is set and then gives back no bytes. A paste that uses this
  // fetcher therefore cannot finish by itself; something has to cancel it while it runs.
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
    // Both tabs start with the same text, so Text() is "before after" whichever one is shown; the
    // copy test below relies on "Plans", the first, being shown after loading.
    FFrame.Load(note);
    FFrame.Editor->setFocus();
    QTextCursor caret = FFrame.Editor->textCursor();
    // "before " takes positions 0 to 6, so 7 lies just in front of "after". The positions used in
    // the tests are counted from here: something one character long that is inserted at the caret
    // sits at 7 and ends at 8.
    caret.setPosition(7);
    FFrame.Editor->setTextCursor(caret);
  }
  void TearDown() override
  {
    // The fetcher pointer is shared by all frames and may point at a local of the test that has
    // just ended, so it is cleared before another test can use it.
    TRichEditFrame::PictureFetcher() = nullptr;
    FFrame.Done();
  }
  QString Text() const { return FFrame.Editor->toPlainText(); }
  int Pictures() const
  {
    // Neighbouring pictures with equal formats share one fragment, so the fragment's length is
    // added rather than one. Two identical placeholders side by side thus count as 2.
    int count = 0;
    for (QTextBlock block = FFrame.Editor->document()->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        count += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    return count;
  }

  // The sizes of the page's pictures, in text order.
  std::vector<QSize> PictureSizes() const
  {
    // Each image format only names its picture; the pixels are looked up in the document's
    // resources under that name. One size is added per fragment, so neighbours are listed apart
    // only when their formats differ.
    std::vector<QSize> sizes;
    const QTextDocument& document = *FFrame.Editor->document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        if (const QTextCharFormat format = it.fragment().charFormat(); format.isImageFormat())
          sizes.push_back(
            document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name())).value<QImage>().size());
    return sizes;
  }
  // An attachment of the note with these bytes and content id; its id.
  int64_t Attach(const QString& cid, const QByteArray& bytes)
  {
    TAttachmentList list(FVault.DB(), FFrame.Note()->GetidItem());
    TAttachment* attachment = list.AddNew();
    attachment->FCID = cid;
    attachment->SetFileName("picture");
    QBuffer content;
    // The data has to be set before the buffer is opened, since QBuffer ignores setData while
    // open.
    content.setData(bytes);
    content.open(QIODevice::ReadOnly);
    attachment->LoadDataFromStream(content);
    attachment->Store(false);
    return attachment->FidAttachment;
  }

  // The order of these members matters: FNotes is built from FVault's database, and destruction
  // runs backwards, so the frame goes before the notes it shows and the notes before their vault.
  SettingsSandbox FSandbox;
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
  TRichEditFrame FFrame;
};

// Each case offers one or more formats at once, and the text that arrives shows which format won.
// The caret stands after "before ", so the pasted part appears between that and "after".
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
       // The record carries titles and the plain text carries addresses, so "One, Two" in the page
       // can only have come from the record.
       data.setData(CF_ITEMLINK, ItemLinkRecord({{"zelk://Notes/1", "One"}, {"zelk://Notes/2", "Two"}}));
       data.setText("zelk://Notes/1, zelk://Notes/2");
     },
     "before One, Twoafter", 0},
    {"unreadable links leave the text",
     [](QMimeData& data) {
       // A record that cannot be read must not end the paste; the next usable format, here the
       // text, is taken instead.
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
       // The closing \par must not leave a line break behind: the expected text runs straight on
       // into "after".
       data.setData(CF_RTF, "{\\rtf1 {\\b rtf} \\par}");
       data.setText("text");
     },
     "before rtf after", 0},
  };
  for (const TCase& c : cases)
  {
    // Replaces whatever the case before left, so that each case starts from the same text and
    // caret.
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
  // With no format the page knows, the paste reports false, which tells the caller that nothing
  // was taken.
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
  // charFormat() describes the character before the cursor, so position 8 reads the picture at 7.
  picture.setPosition(8);
  const QString name = picture.charFormat().toImageFormat().name();
  const QImage image = FFrame.Editor->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(qAlpha(image.pixel(2, 2)), 255);
  // A single undo has to bring back the starting text, so the paste may not split into several
  // steps.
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
  // The clipboard owns this object and replaces it on the next copy, so the pointer is fetched
  // again after every copy command below.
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
  // Moving without KeepAnchor drops the selection and leaves the caret inside "after". The record
  // is still expected to hold the whole link text, so the command must find the link's extent by
  // itself.
  link.setPosition(9);
  FFrame.Editor->setTextCursor(link);
  FFrame.CopyLinkExecute();
  data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(data->data(CF_ITEMLINK), ItemLinkRecord({{"https://example.org/", "after"}}));
  EXPECT_EQ(data->text(), "https://example.org/");

  // The tab shown: the note's address with the tab's id.
  FFrame.TabCopyLinkClick();
  data = QGuiApplication::clipboard()->mimeData();
  // The address ends in the tab's id rather than its index, and the title joins the note's title
  // with the tab's subject.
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
  // The paste below does not return until the import ends, yet this handler runs during it, which
  // shows that events are still being processed. Each tick tries a second paste and expects a
  // refusal; the third tick cancels, without which the waiting fetcher would hold the test
  // forever.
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
  // The handler expects an import to be running, so the timer must stop before events are
  // processed again.
  ticking.stop();
  EXPECT_GE(timerTicks, 3);
  EXPECT_FALSE(FFrame.ImportingPictures());
  // The first picture was still waiting when the cancel came, so the second is never asked for.
  // Both still get a place in the page, hence two pictures below.
  EXPECT_EQ(fetcher.Asked, 1);
  EXPECT_TRUE(Text().contains("pictures"));
  EXPECT_EQ(Pictures(), 2);
}

TEST_F(RichEditFramePasteTest, ASymbolGoesInInItsFontAndTypingKeepsTheFormatBefore)
{
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  FFrame.Editor->setCurrentCharFormat(bold);
  // The handler is registered first because InsSymbolExecute returns only once the dialog has been
  // answered.
  WhenShown<TfrmRVInsertSymbol>([](TfrmRVInsertSymbol* dialog) {
    dialog->SelectBlock(5);  // currency symbols from U+20A0
    if (!GiveFocus(dialog->dg))
    {
      ADD_FAILURE() << "the grid got no focus";
      // Closes the dialog on failure too; otherwise InsSymbolExecute would go on waiting for an
      // answer.
      dialog->reject();
      return;
    }
    // Row 0, column 12 of a block that starts at U+20A0 is U+20AC, the euro sign expected below.
    dialog->dg->selectionModel()->setCurrentIndex(dialog->Model->index(0, 12), QItemSelectionModel::ClearAndSelect);
    dialog->btnOk->click();
  });
  FFrame.InsSymbolExecute();
  EXPECT_EQ(Text(), QString("before ") + QChar(0x20AC) + "after");
  QTextCursor symbol(FFrame.Editor->document());
  symbol.setPosition(8);
  EXPECT_FALSE(symbol.charFormat().fontFamilies().toStringList().isEmpty());
  EXPECT_EQ(symbol.charFormat().fontWeight(), QFont::Bold);
  // The symbol's own font must not stay on as the typing format: the families are again those of
  // the bold format set at the start, and the typed "x" follows the symbol.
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
  // The second tab is chosen so that its place differs between source and copy: index 1 in the
  // note, index 0 in the pasted one.
  FFrame.SelectTab(1);
  ASSERT_EQ(FFrame.CurrentTab()->FSubject, "Costs");
  FFrame.TabCopyMIClick();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(CF_NOTE));
  EXPECT_TRUE(data->text().contains("Trip"));

  // Pasted, it is the note with the tab chosen by its id, not by its place.
  QByteArray bytes = data->data(CF_NOTE);
  // The buffer reads from the byte array it points to, so that array must outlive it.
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
  // The events go to the viewport, where a scroll area such as QTextEdit receives its drag and
  // drop, in the order a real drag has: enter, move, drop.
  QApplication::sendEvent(FFrame.Editor->viewport(), &enter);
  QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FFrame.Editor->viewport(), &move);
  QDropEvent drop(point, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(FFrame.Editor->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // Waits with events running, so the page may also be inserted after the drop event has returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text().contains("dropped"); }));
  EXPECT_TRUE(Text().startsWith("dropped"));
  EXPECT_FALSE(Text().contains("bad"));
  QTextCursor word(FFrame.Editor->document());
  word.setPosition(2);
  EXPECT_EQ(word.charFormat().fontWeight(), QFont::Bold);
}

// A mail picture ("cid:") comes from the vault's one attachment that holds it, by its content id
// or its own id; one that is no picture or is not there shows the placeholder.
TEST_F(RichEditFramePasteTest, APagesMailPicturesComeFromTheAttachmentTheyName)
{
  // The sizes differ so that each one tells which attachment was used: 7 by 5 is found by content
  // id and 9 by 4 by the attachment's own id. The third attachment holds a page instead of a
  // picture and the fourth name has no attachment, so both give the 23 by 23 placeholder.
  Attach("cid:chart@mail.example.org", Png(7, 5));
  const int64_t byId = Attach("", Png(9, 4));
  Attach("cid:page@mail.example.org", "<html>no picture</html>");
  QMimeData data;
  data.setHtml(QStringLiteral("<p>mail <img src='cid:chart@mail.example.org'><img src='cid:%1'>"
                              "<img src='cid:page@mail.example.org'><img src='cid:gone@mail.example.org'></p>")
                 .arg(byId));
  ASSERT_TRUE(FFrame.RichViewEditPaste(data));
  EXPECT_EQ(PictureSizes(), (std::vector<QSize>{{7, 5}, {9, 4}, {23, 23}, {23, 23}}));
}

// Insert picture: the files chosen go in at the caret in their order as one undo step, a file
// that holds no picture is passed over, and a picture saves as the bytes it came in.
TEST_F(RichEditFramePasteTest, ChosenPicturesGoInAtTheCaretAndSaveInTheirOwnFormat)
{
  TempDir dir;
  const QByteArray jpeg = ImageBytes(6, 5, "JPEG");
  WriteFile(dir.File("a.png"), Png(4, 3));
  WriteFile(dir.File("b.jpg"), jpeg);
  WriteFile(dir.File("c.txt"), "no picture");
  QString offered;
  // Stands in for the file dialog: it records the filter offered and returns the choice, with the
  // text file between the two pictures to show that skipping it does not stop the rest.
  FFrame.OnChoosePictureFiles = [&](const QString& filter) {
    offered = filter;
    return QStringList{dir.File("a.png"), dir.File("c.txt"), dir.File("b.jpg")};
  };
  FFrame.InsImageExecute();
  EXPECT_TRUE(offered.startsWith("All (*.png *.gif *.jpg *.jpeg *.bmp *.ico)"));
  EXPECT_EQ(PictureSizes(), (std::vector<QSize>{{4, 3}, {6, 5}}));
  EXPECT_EQ(Text(), QString("before ") + QChar::ObjectReplacementCharacter + QChar::ObjectReplacementCharacter + "after");

  // The caret after the JPEG saves it as itself; before the PNG, that as PNG.
  const struct
  {
    // The PNG is at 7 and the JPEG at 8. Caret 9 has the JPEG just before it. Caret 7 has a space
    // before it, so the picture after the caret must be the one taken.
    int Caret;
    const char* Proposed;
    const char* Format;
  } saves[] = {{9, "picture.jpg", "jpeg"}, {7, "picture.png", "png"}};
  for (const auto& save : saves)
  {
    SCOPED_TRACE(save.Proposed);
    QTextCursor caret = FFrame.Editor->textCursor();
    caret.setPosition(save.Caret);
    FFrame.Editor->setTextCursor(caret);
    QString proposed;
    const QString file = dir.File(QString("saved-") + save.Proposed);
    FFrame.OnChooseImageFile = [&](const QString& name, const QString&) {
      proposed = name;
      return file;
    };
    FFrame.ImageSaveExecute();
    EXPECT_EQ(proposed, save.Proposed);
    EXPECT_EQ(QImageReader(file).format(), save.Format);
  }
  // Equal bytes show that the JPEG was written as it came in; encoding it again could give another
  // file of the same format.
  EXPECT_EQ(ReadFile(dir.File("saved-picture.jpg")), jpeg);

  // A file that cannot be written is told, with its name.
  TTestPrompt prompt;
  FFrame.OnChooseImageFile = [&](const QString&, const QString&) { return dir.File("no/such/folder/p.png"); };
  FFrame.ImageSaveExecute();
  ASSERT_EQ(prompt.Messages.size(), 1);
  EXPECT_TRUE(prompt.Messages[0].contains("no/such/folder/p.png"));

  // One undo removes both pictures, which also shows that the saves in between added no undo step
  // of their own.
  FFrame.UndoExecute();
  EXPECT_EQ(Text(), "before after");
  EXPECT_TRUE(PictureSizes().empty());
}

// RTF written by a word processor pastes with the bold word, the list and the table.
TEST_F(RichEditFramePasteTest, AWordProcessorsRTFPastesWithItsListAndTable)
{
  TempDir dir;
  WriteFile(dir.File("copy.fodt"), R"X(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <text:list-style style:name="LB"><text:list-level-style-bullet text:level="1" text:bullet-char="*"/></text:list-style>
 </office:automatic-styles>
 <office:body><office:text>
  <text:p>Copied <text:span text:style-name="T1">bold</text:span> text</text:p>
  <text:list text:style-name="LB">
   <text:list-item><text:p>first item</text:p></text:list-item>
   <text:list-item><text:p>second item</text:p></text:list-item>
  </text:list>
  <table:table table:name="Grid"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>A1</text:p></table:table-cell><table:table-cell><text:p>B1</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell><text:p>A2</text:p></table:table-cell><table:table-cell><text:p>B2</text:p></table:table-cell></table:table-row>
  </table:table>
 </office:text></office:body>
</office:document>
)X");
  QMimeData data;
  // The RTF is made by converting the document above. The plain text set beside it has neither
  // list nor table, so the checks below fail if the paste falls back to it.
  data.setData(CF_RTF, Convert(dir, dir.File("copy.fodt"), "rtf:Rich Text Format", "rtf"));
  data.setText("Copied bold text");
  ASSERT_TRUE(FFrame.RichViewEditPaste(data));
  const QTextDocument& page = *FFrame.Editor->document();
  // find() returns a cursor at the end of the match, so the format read is that of the last letter
  // of "bold".
  EXPECT_EQ(page.find("bold").charFormat().fontWeight(), QFont::Bold);
  const QTextCursor item = page.find("second item");
  ASSERT_FALSE(item.isNull());
  ASSERT_NE(item.block().textList(), nullptr);
  // The same list object for both items means they came in as one list and not as two lists of one
  // item.
  EXPECT_EQ(item.block().textList(), page.find("first item").block().textList());
  // currentTable() is null for a cursor outside a table, so this also fails when the cells arrive
  // as plain paragraphs.
  QTextTable* table = page.find("B2").currentTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
}
}
