/*
 * Runs TNoteTabContent::Store and Load against a test vault. The fixture keeps one note and adds
 * tabs to it; a test stores a document into a tab and then looks at the raw columns or at the tab
 * in a freshly loaded list, so that values still in memory cannot pass for stored ones. Data flows
 * both ways in Store: it writes the document to the tab, and it writes the ids of new anchors into
 * the document.
 */
#include "richtext/NoteTabContent.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/Anchor.h"
#include "model/types/Note.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

using namespace ZelkTest;

// A note tab's content through the editor's document and the vault: what is stored, in which
// columns and forms, and what a tab shows when it is loaded again.
namespace
{
class NoteTabContent : public ::testing::Test
{
protected:
  TNoteTab* NewTab(const QString& Text = "text", const QByteArray& FormatedText = QByteArray())
  {
    if (!FNote)
    {
      // The note is made with the first tab and stored before it; later calls add their tabs to
      // the same note, which is how the anchor test gets two tabs side by side.
      FNote = FNotes.AddNew();
      FNote->SetidTree(AddNoteTree(FVault.DB()));
      FNote->Store(false);
    }
    TNoteTab* Tab = FNote->GetTabs().AddNew();
    Tab->SetText(Text);
    // The bytes go in directly, past TNoteTabContent, so a tab can also hold streams that Store
    // would not write.
    Tab->GetFormatedText().buffer() = FormatedText;
    Tab->Store(false);
    return Tab;
  }
  // The tab as the vault holds it, read afresh.
  TNoteTab* Reloaded(const TNoteTab* Tab)
  {
    // The returned tab belongs to this list, which the next call replaces. A pointer from an
    // earlier call must not be used after that.
    FLoaded = std::make_unique<TNoteList>(FVault.DB());
    FLoaded->Load(QString::number(FNote->GetidItem()));
    FLoaded->Items(0)->LoadTabs(true);
    TNoteTabList& Tabs = FLoaded->Items(0)->GetTabs();
    for (int I = 0; I < Tabs.Count(); ++I)
      if (Tabs.Items(I)->GetidItem() == Tab->GetidItem())
        return Tabs.Items(I);
    ADD_FAILURE() << "tab not stored";
    return nullptr;
  }
  QByteArray Column(const char* Name, int64_t idTab)
  {
    // A column name cannot be bound as a parameter, so it is put into the statement's text; the id
    // is bound.
    TSQL& SQL = FVault.DB().PrepareReadSQL(QString("select %1 from NoteTabEditView where idNoteTab=:P0").arg(Name));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(idTab);
    SQL.ExecQuery();
    return SQL.Fields(0).AsBytes();
  }
  void Store(TNoteTab* Tab, QTextDocument& Document, TNoteTabStore State = {})
  {
    // Without this flag the text and its formatting are not written, so the tests that need an
    // unmodified document call TNoteTabContent::Store themselves.
    State.Modified = true;
    TNoteTabContent::Store(*Tab, Document, State, false);
  }

  // The vault has to be declared first: the lists are built on its database, and members are
  // destroyed in reverse order, so the lists go before it.
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
  TNote* FNote = nullptr;
  std::unique_ptr<TNoteList> FLoaded;
};

TEST_F(NoteTabContent, TheColumnsHoldTheTabInTheirForms)
{
  // The plain text over two columns, a two-byte character where the first one ends.
  const QString Long = QString(3999, u'a') + QString::fromUtf8("ä") + "end";
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText(Long);
  TNoteTab* Tab = NewTab();
  TNoteTabStore State;
  // Four different values, because the column packs them in another order than this array: right
  // and top change places, so 33 lands at bit 16 and 22 at bit 32.
  State.Margins = std::array<int16_t, 4>{11, 22, 33, 4};  // left, right, top, the ruler's item
  Store(Tab, Document, State);

  const QByteArray Text = Column("Text", Tab->GetidItem());
  const QByteArray Text2 = Column("Text2", Tab->GetidItem());
  // The "ä" takes bytes 4000 and 4001, so a first column of 4000 bytes would end inside it. The
  // two parts are joined as bytes before they are decoded, which works wherever the cut falls.
  EXPECT_EQ(QString::fromUtf8(Text + Text2), Long);
  // 3999 + 2 + 3 = 4004 bytes: nothing is lost or doubled at the cut.
  EXPECT_EQ(Text.size() + Text2.size(), 4004);
  EXPECT_LE(Text.size(), 4000);
  const QByteArray Formatted = Column("FormatedText", Tab->GetidItem());
  EXPECT_TRUE(Formatted.startsWith("\x78\x9C")) << Formatted.left(4).toHex().constData();
  // The column holds a bare zlib stream, while qUncompress expects four bytes of length in front.
  // Zeros will do, as Qt takes that length as a hint.
  EXPECT_TRUE(qUncompress(QByteArray("\0\0\0\0", 4) + Formatted).startsWith("{\\rtf1"));
  // Packed left, top, right, bottom.
  EXPECT_EQ(FVault.DB().ReadFieldAsInt64("select Margins from NoteTabEditView where idNoteTab=:P0", Tab->GetidItem()),
            int64_t(11) | int64_t(33) << 16 | int64_t(22) << 32 | int64_t(4) << 48);

  const TNoteTab* Read = Reloaded(Tab);
  EXPECT_EQ(Read->GetText(), Long);
  EXPECT_EQ(TNoteTabContent::Margins(*Read), (std::array<int16_t, 4>{11, 22, 33, 4}));
}

// A picture tagged Tag, shown at 20 × 20.
void InsertPicture(QTextCursor& Cursor, const QString& Tag)
{
  // The name ties the inserted picture to its image. Building it from the tag keeps the pictures
  // of one document from replacing each other's image.
  const QString Name = "mem:" + Tag;
  QImage Image(4, 4, QImage::Format_RGB32);
  Image.fill(Qt::red);
  Cursor.document()->addResource(QTextDocument::ImageResource, QUrl(Name), Image);
  QTextImageFormat Format;
  Format.setName(Name);
  Format.setWidth(20);
  Format.setHeight(20);
  Format.setProperty(rpPictureTag, Tag);
  Cursor.insertImage(Format);
}

TEST_F(NoteTabContent, ResizedPicturesAreCountedAmongTheTextsOwn)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  InsertPicture(Cursor, "1");
  InsertPicture(Cursor, "2");
  Cursor.insertBlock();
  QTextTable* Table = Cursor.insertTable(1, 1);
  QTextCursor InCell = Table->cellAt(0, 0).firstCursorPosition();
  InsertPicture(InCell, "9");
  // The first position behind the table, so that the next picture is again in the text itself.
  Cursor.setPosition(Table->lastPosition() + 1);
  InsertPicture(Cursor, "3");
  // The text's own pictures are 1, 2 and 3, with indexes 0, 1 and 2. Picture 9 lies in a table
  // cell: it is not listed although its tag is asked for, and it does not push picture 3 on to
  // index 3.
  EXPECT_EQ(TNoteTabContent::GetResizedIndexes(Document, {"1", "3", "9"}), "0,2");
  EXPECT_EQ(TNoteTabContent::GetResizedIndexes(Document, {}), "");

  TNoteTab* Tab = NewTab();
  TNoteTabStore State;
  State.ResizedPictureTags = {"1", "3"};
  Store(Tab, Document, State);
  EXPECT_EQ(Reloaded(Tab)->FResizedImages, "0,2");
}

// The anchors of a tab as the vault holds them: "name id", by name.
QStringList StoredAnchors(TDB& DB, int64_t idTab)
{
  TAnchorList Anchors(DB, idTab);
  Anchors.Load();
  QStringList Rows;
  for (int I = 0; I < Anchors.Count(); ++I)
    Rows << QString("%1 %2").arg(Anchors.Get(I)->FName).arg(Anchors.Get(I)->FidAnchor);
  Rows.sort();
  return Rows;
}

// Finds a fragment by its whole text, so the text must have a format run to itself. The result is
// -1 if there is no such fragment, and 0 if it has no id.
int64_t AnchorIdAt(const QTextDocument& Document, const QString& Text)
{
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
      if (It.fragment().text() == Text)
        return It.fragment().charFormat().property(rpAnchorId).toLongLong();
  return -1;
}

TEST_F(NoteTabContent, AnchorsAreStoredWithTheirIdsAndNamesAndAPastedOneOfAnotherTabGetsANewId)
{
  TRichDocument First;
  QTextCursor Cursor(&First);
  Cursor.insertText("a");
  // An id of 0 stands for an anchor that is not stored yet.
  Cursor.insertText("here", AnchorFormat("Spot", 0));
  Cursor.insertText("b", QTextCharFormat());
  TNoteTab* FirstTab = NewTab();
  Store(FirstTab, First);
  // Read from the document after storing, because Store puts the new id into its format. Without
  // that, the next Store would see the anchor as new once more.
  const int64_t SpotId = AnchorIdAt(First, "here");
  ASSERT_GT(SpotId, 0) << "a new anchor takes its new id";
  EXPECT_EQ(StoredAnchors(FVault.DB(), FirstTab->GetidItem()), QStringList{QString("Spot %1").arg(SpotId)});

  // Moved within its tab, and a second one with a name RTF cannot take.
  TRichDocument Moved;
  QTextCursor At(&Moved);
  At.insertText("x");
  At.insertText("with blank", AnchorFormat("with blank", 0));
  At.insertBlock();
  At.insertText("here", AnchorFormat("Spot", SpotId));
  // The same tab is stored again from another document. Spot's id belongs to this tab and is kept
  // even though the anchor moved to the second paragraph; the anchor with id 0 gets a new one.
  Store(FirstTab, Moved);
  const int64_t BlankId = AnchorIdAt(Moved, "with blank");
  EXPECT_EQ(AnchorIdAt(Moved, "here"), SpotId);
  // The blank in the name becomes an underscore in the vault, while the anchor's text in the
  // document keeps its blank.
  EXPECT_EQ(StoredAnchors(FVault.DB(), FirstTab->GetidItem()),
            (QStringList{QString("Spot %1").arg(SpotId), QString("with_blank %1").arg(BlankId)}));

  // Pasted into another tab.
  TRichDocument Pasted;
  QTextCursor Paste(&Pasted);
  // This id belongs to the first tab. Kept here, it would make two tabs share one anchor.
  Paste.insertText("here", AnchorFormat("Spot", SpotId));
  TNoteTab* SecondTab = NewTab();
  Store(SecondTab, Pasted);
  const int64_t PastedId = AnchorIdAt(Pasted, "here");
  EXPECT_NE(PastedId, SpotId);
  EXPECT_EQ(StoredAnchors(FVault.DB(), SecondTab->GetidItem()), QStringList{QString("Spot %1").arg(PastedId)});
  // Storing the copy must not take the original away from the first tab.
  EXPECT_EQ(StoredAnchors(FVault.DB(), FirstTab->GetidItem()).size(), 2);

  // Loaded again, the document's anchors take the tab's ids; the caret goes to the one asked.
  TRichDocument Loaded;
  // Goes in as the id of the anchor to find and comes back as 0 once it is found. The caret then
  // stands at 1, right after the "x".
  int32_t GoTo = int32_t(BlankId);
  const TNoteTabLoad Load = TNoteTabContent::Load(*Reloaded(FirstTab), Loaded, GoTo);
  EXPECT_TRUE(Load.AnchorFound);
  EXPECT_EQ(GoTo, 0);
  EXPECT_EQ(Load.Caret, 1);
  EXPECT_EQ(AnchorIdAt(Loaded, "with blank"), BlankId);
  EXPECT_EQ(AnchorIdAt(Loaded, "here"), SpotId);
}

TEST_F(NoteTabContent, ANameTheTabDoesNotHoldIsNoAnchor)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText("kept", AnchorFormat("Kept", 0));
  Cursor.insertText(" ", QTextCharFormat());
  // This piece is an anchor and a web link at once, to show that losing the name does not cost it
  // the target.
  QTextCharFormat Stray = AnchorFormat("Stray", 0);
  Stray.setAnchorHref("https://example.com");
  Cursor.insertText("link", Stray);
  TNoteTab* Tab = NewTab();
  Store(Tab, Document);
  TAnchorList& Anchors = Tab->GetAnchors();
  // The anchor is taken from the tab's list after the document was stored, so the formatted text
  // still has the name while the tab no longer does. On loading, the tab's list decides.
  Anchors.DeleteAnchor(int32_t(AnchorIdAt(Document, "link")), false);

  TRichDocument Loaded;
  int32_t GoTo = 0;
  TNoteTabContent::Load(*Reloaded(Tab), Loaded, GoTo);
  QStringList Names;
  for (auto It = Loaded.begin().begin(); !It.atEnd(); ++It)
    Names << It.fragment().text() + ":" + It.fragment().charFormat().anchorNames().join(',') + ":" +
               It.fragment().charFormat().anchorHref();
  EXPECT_EQ(Names, (QStringList{"kept:Kept:", " ::", "link::https://example.com"}));
}

TEST_F(NoteTabContent, WhatATabShows)
{
  // RTF gives sizes in half points: \fs1000 asks for 500 points and \fs24 for 12.
  const QByteArray Huge = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs1000 huge\\fs24  normal\\par}";
  const struct
  {
    const char* What;
    QByteArray Stream;
    // An empty or 1-byte stream counts as readable, as there is no formatting to lose. False means
    // that the tab has content which could not be shown; the plain text is shown in its place.
    bool Readable;
    const char* Shown;
  } Cases[] = {
    {"no stream", "", true, "first line|second line|third"},
    {"a 1-byte stream", "x", true, "first line|second line|third"},
    {"RTF", "{\\rtf1 formatted\\par}", true, "formatted"},
    {"RTF of another version", "{\\rtf2 formatted\\par}", false, "first line|second line|third"},
    {"another format", "\x01\x02native", false, "first line|second line|third"},
  };
  for (const auto& Case : Cases)
  {
    // The plain text has both a CR LF and a lone CR, and each has to become one paragraph break.
    TNoteTab* Tab = NewTab("first line\r\nsecond line\rthird", Case.Stream);
    TRichDocument Document;
    int32_t GoTo = 0;
    const TNoteTabLoad Load = TNoteTabContent::Load(*Reloaded(Tab), Document, GoTo);
    EXPECT_EQ(Load.Readable, Case.Readable) << Case.What;
    EXPECT_EQ(Document.toPlainText().split('\n').join('|'), Case.Shown) << Case.What;
    EXPECT_EQ(Document.defaultFont(), NoteDefaultFont()) << Case.What;
    // If loading could be undone, the first undo after opening a tab would empty it.
    EXPECT_FALSE(Document.isUndoAvailable()) << Case.What;
    // What could not be read stays in the vault as it was.
    EXPECT_EQ(Reloaded(Tab)->GetFormatedText().data(), Case.Stream) << Case.What;
  }

  // A size beyond any style shows at the default one.
  TNoteTab* Tab = NewTab("huge normal", Huge);
  TRichDocument Document;
  int32_t GoTo = 0;
  TNoteTabContent::Load(*Reloaded(Tab), Document, GoTo);
  // A size of 0 means that the format sets none, so the document's default font applies.
  EXPECT_EQ(QTextCursor(Document.begin()).block().begin().fragment().charFormat().fontPointSize(), 0);
  EXPECT_EQ(NoteDefaultFont().family(), "Arial");
  EXPECT_EQ(NoteDefaultFont().pointSize(), 12);
}

TEST_F(NoteTabContent, AnUnchangedDocumentStoresOnlyTheCaretAndPictures)
{
  TRichDocument Document;
  // Differs from the text in the tab, so a Store that wrote the document in spite of Modified
  // being false would be noticed.
  QTextCursor(&Document).insertText("shown text");
  TNoteTab* Tab = NewTab("stored text", "{\\rtf1 stored text}");
  TNoteTabStore State;
  State.Caret = 4;
  State.Modified = false;
  TNoteTabContent::Store(*Tab, Document, State, false);
  TNoteTab* Read = Reloaded(Tab);
  EXPECT_EQ(Read->GetText(), "stored text");
  EXPECT_EQ(Read->GetFormatedText().data(), "{\\rtf1 stored text}");
  EXPECT_EQ(Read->FCarPos, 4);
}

TEST_F(NoteTabContent, FormattedTextThatCannotBeReadIsReplacedOnlyWhenTheUserChooses)
{
  const QByteArray Native = "\x01\x02native document";
  TNoteTab* Tab = NewTab("plain", Native);
  TRichDocument Document;
  int32_t GoTo = 0;
  ASSERT_FALSE(TNoteTabContent::Load(*Reloaded(Tab), Document, GoTo).Readable);
  // A new cursor stands at the start of the document, so the text becomes "typed plain".
  QTextCursor(&Document).insertText("typed ");
  TNoteTabStore State;
  State.Modified = true;
  State.Caret = 3;
  TNoteTabContent::Store(*Tab, Document, State, false);
  // Although the document is modified, neither the stream nor the plain text is replaced, since
  // writing one without the other would leave two different contents in the tab. The caret is
  // stored all the same.
  EXPECT_EQ(Reloaded(Tab)->GetFormatedText().data(), Native);
  EXPECT_EQ(Reloaded(Tab)->GetText(), "plain");
  EXPECT_EQ(Reloaded(Tab)->FCarPos, 3);

  State.ReplaceUnreadable = true;
  TNoteTabContent::Store(*Tab, Document, State, false);
  // The tab gives the RTF uncompressed; the zlib form is found in the raw column.
  EXPECT_TRUE(Reloaded(Tab)->GetFormatedText().data().startsWith("{\\rtf1"));
  EXPECT_EQ(Reloaded(Tab)->GetText(), "typed plain");
}

TEST_F(NoteTabContent, ANewFormattingOfTheSameTextIsStored)
{
  // The text the tab had is the text it keeps: only the formatting changed.
  TNoteTab* Tab = NewTab("|", "{\\rtf1 old}");
  TRichDocument Document;
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  QTextCursor(&Document).insertText("|", Bold);
  Store(Tab, Document);
  const QByteArray Stored = Reloaded(Tab)->GetFormatedText().data();
  EXPECT_TRUE(Stored.startsWith("{\\rtf1\\ansi")) << Stored.constData();
  // The plain text is "|" before and after, so a comparison of the text alone would find no change
  // and leave the old stream in place.
  EXPECT_FALSE(Stored.contains("old"));
  EXPECT_TRUE(Stored.contains("\\b |")) << Stored.constData();
}
}
