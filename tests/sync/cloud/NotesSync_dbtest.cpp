/*
 * Runs the notes part of the cloud merge for two vaults, A and B, that share one folder store, and
 * compares what each of them shows afterwards. Run takes one vault through all the steps, and the
 * id pairs it stores in the database are what the next run of that vault starts from. Shown
 * reduces a vault to titles, parents and tab texts, since ids differ between vaults. A change
 * reaches the other vault after a run of each, and when both changed something the first one needs
 * another run. The file tests at the start need no vault.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <map>

#include "CloudNotesFixture.h"
#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/ItemURL.h"
#include "model/items/SyncInfo.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/TreeInfo.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/LinksSync.h"
#include "sync/cloud/NoteTabsSync.h"
#include "sync/cloud/NotesSync.h"
#include "sync/cloud/PassEntriesSync.h"

using namespace ZelkTest;

// Note trees, notes and their tabs of vaults that share one cloud folder, run as the notes
// worker runs them: trees, notes, tabs, then the links.
namespace
{
constexpr int32_t Profile = 12;

// A tab as the user sees it.
struct TShownTab
{
  QString Text;
  bool Formatted = false;
  bool operator==(const TShownTab&) const = default;
  // GoogleTest finds this function through the argument's type and uses it when a comparison
  // fails. Without it a mismatch would be printed as raw bytes.
  friend void PrintTo(const TShownTab& Tab, std::ostream* Out)
  {
    *Out << Tab.Text.toStdString() << (Tab.Formatted ? " (formatted)" : "");
  }
};
// A note as the user sees it: where it stands and its tabs by name.
struct TShownNote
{
  QString Parent;
  // Keyed by tab name, so two tabs of one name in a note would collapse into one entry. Tests that
  // count tabs rely on the names being distinct.
  std::map<QString, TShownTab> Tabs;
  bool operator==(const TShownNote&) const = default;
  friend void PrintTo(const TShownNote& Note, std::ostream* Out)
  {
    *Out << "under '" << Note.Parent.toStdString() << "':";
    for (const auto& [Name, Tab] : Note.Tabs)
    {
      *Out << " [" << Name.toStdString() << ": ";
      PrintTo(Tab, Out);
      *Out << "]";
    }
  }
};
using TShown = std::map<QString, TShownNote>;

// The pairs the link workers map through, read from the vault once the kinds stored them.
class TStoredPairs : public ILinkPairs
{
public:
  TStoredPairs(TDB& DB) : FDB(DB) {}
  bool SyncInfo(TItemType Type, const TSyncInfoList*& Records) override
  {
    // The three kinds named here have stored pairs in these tests, and every other kind gets 0,
    // which means there is nothing to load.
    const int32_t Database = Type == itNote         ? CloudNotes::SyncInfoDatabase
                             : Type == itNoteTab    ? CloudNoteTabs::SyncInfoDatabase
                             : Type == itPassEntry ? CloudPassEntries::SyncInfoDatabase
                                                    : 0;
    // True with a null list says that the kind has no pairs, so its links stay as they are. False
    // would mean that the pairs could not be read, and would make the whole mapping report
    // failure.
    Records = nullptr;
    if (Database == 0)
      return true;
    // Each list is loaded at the first request and then kept, so later changes in the database are
    // not seen. The pointer handed out stays good as long as this object lives, because the map
    // holds the list through a unique_ptr that is not replaced.
    auto& Held = FLoaded[Database];
    if (!Held)
    {
      Held = std::make_unique<TSyncInfoList>(FDB, stOwnCloud);
      Held->Load(Profile, Database);
    }
    Records = Held.get();
    return true;
  }

private:
  TDB& FDB;
  std::map<int32_t, std::unique_ptr<TSyncInfoList>> FLoaded;
};

class NotesSyncTest : public ::testing::Test
{
protected:
  // One run of the vault's notes; false when it did not end (Raised: it ended with an error,
  // else the error goes to the test).
  bool Run(TModelTestVault& Vault, int Direction = 0, bool DeleteItems = true, QString* Raised = nullptr)
  {
    TCloudMergeSettings Settings;
    Settings.Direction = Direction;
    Settings.DeleteItems = DeleteItems;
    Settings.OnChange = [this](const TCloudChange& Change) { Changes.push_back(Change); };
    // The count is noted before the answer is given, so a test can see how many deletions were
    // asked about even when it declines. Run does not reset Asked: it keeps the number of the last
    // question.
    Settings.ConfirmDeletions = [this](const QString&, int Count, int) {
      Asked = Count;
      return ConfirmAnswer;
    };
    TDB& DB = Vault.DB();
    TWDLinkList Links(DB.DatabaseName());
    QStringList SyncIDs;
    try
    {
      // The links file is read before any kind runs, because notes and tabs both add their rows to
      // this one list. It stands inside the try so that a failed read is reported through Raised
      // like any other error.
      Links.LoadFromFile(Store, CloudFiles::NoteLinksFile, false);
      TSyncInfoList Trees(DB, stOwnCloud), Notes(DB, stOwnCloud), Tabs(DB, stOwnCloud);
      // The pair lists are used across the steps: the notes look up their trees in Trees, and the
      // tabs look up their notes in Notes. Each must therefore have been through its own merge
      // before the next kind starts, and all three live until the last one is done.
      Trees.Load(Profile, CloudNotes::TreesSyncInfoDatabase);
      int32_t DefaultTree = 0;
      if (!CloudNotes::SyncNoteTrees(DB, Store, 1, Trees, DefaultTree, Settings))
        return false;
      Notes.Load(Profile, CloudNotes::SyncInfoDatabase);
      // DefaultTree goes through SyncNoteTrees before it is handed on here, which is one more
      // reason why the trees come first.
      const CloudNotes::TNotesPairs Pairs{&Trees, DefaultTree, nullptr};
      if (!CloudNotes::SyncNotes(DB, Store, 1, Notes, Pairs, Settings, Links, SyncIDs))
        return false;
      Tabs.Load(Profile, CloudNoteTabs::SyncInfoDatabase);
      if (!CloudNoteTabs::SyncNoteTabs(DB, Store, 1, Tabs, Notes, Settings, Links, SyncIDs))
        return false;
    }
    catch (const std::exception& E)
    {
      // Without Raised the error is thrown on, so GoogleTest reports it as a failure of the test.
      // With Raised the caller expects it and gets the text. If Run returns false and Raised is
      // still empty, one of the kinds returned false without an error.
      if (!Raised)
        throw;
      *Raised = QString::fromUtf8(E.what());
      return false;
    }
    // These pairs are read from the database, so the object may only be made after the three
    // merges have stored theirs. Made earlier, it would miss the notes and tabs paired in this
    // very run.
    TStoredPairs Pairs(DB);
    // The rows added in this run still hold local ids until LinksToRemote has rewritten them. The
    // file is stored only if that succeeded for all of them, because a local id in the cloud could
    // name a different item in another vault. An error in the steps above skips this part
    // altogether.
    if (CloudLinks::LinksToRemote(Links, DB.DatabaseName(), Pairs))
      Links.StoreToFile(Store, CloudFiles::NoteLinksFile, false, false);
    // The way down: the items listed in SyncIDs came from the cloud with remote ids in their
    // links, and these are now turned into this vault's own ids.
    CloudLinks::SyncItemsLinks(DB, SyncIDs, Pairs);
    return true;
  }
  int Failures() const
  {
    // Changes grows over all runs of both vaults, so this counts everything since the test last
    // cleared it. A test that wants the failures of one run clears Changes just before that run.
    return static_cast<int>(std::count_if(Changes.begin(), Changes.end(),
                                          [](const TCloudChange& C) { return C.What == TCloudChange::Failed; }));
  }
  int Conflicts() const
  {
    return static_cast<int>(std::count_if(Changes.begin(), Changes.end(),
                                          [](const TCloudChange& C) { return C.What == TCloudChange::Conflict; }));
  }

  // Runs Change on the note of that title (with its tabs read whole) and stores it.
  template <class F>
  static void Edit(TModelTestVault& Vault, const QString& Title, F&& Change)
  {
    EditNote(Vault.DB(), Title, Change);
  }
  static TNoteTab* FirstTab(TNote& Note) { return Note.GetTabs().Items(0); }
  static TShown Shown(TModelTestVault& Vault)
  {
    TNoteList List(Vault.DB());
    List.LoadAll();
    List.LoadTabs(true, 0);
    TShown Result;
    for (int I = 0; I < List.Count(); ++I)
    {
      TNote* Note = List.Items(I);
      // Notes are keyed by title, so two notes of the same title would share one entry and a
      // duplicate would not show up in size(). Tests that look for duplicates among notes also
      // count the rows in the cloud files.
      TShownNote& Shown = Result[Note->FSubject];
      // The parent is given by its title because its id means nothing in the other vault. A note
      // at the top has no parent to find and keeps an empty string.
      if (TZELKItem* Parent = List.FindItem(Note->FidParent))
        Shown.Parent = Parent->FSubject;
      for (int T = 0; T < Note->GetTabs().Count(); ++T)
      {
        TNoteTab* Tab = Note->GetTabs().Items(T);
        // A tab counts as formatted from two bytes of RTF on; anything shorter is treated as plain
        // text.
        Shown.Tabs[Tab->FSubject] = {Tab->FText, Tab->GetFormatedText().data().size() >= 2};
      }
    }
    return Result;
  }
  // The folder's body file of the only tab row named Name.
  QString BodyFile(const QString& Name)
  {
    // The row itself tells which file holds the body: with a FormatedSum it is the page, without
    // one the text file. If no row has that name the result is an empty path.
    for (const TWDNoteTab& Row : CloudNoteTabs::ReadWDNoteTabs(Store.Load(CloudFiles::NoteTabsFile, false)))
      if (Row.Name == Name)
        return Store.Path(QStringLiteral("Notes/%1%2").arg(Row.ID).arg(Row.FormatedSum.isEmpty() ? ".txt" : ".html"));
    return {};
  }
  static QByteArray Read(const QString& Path)
  {
    // A file that is missing or can't be opened gives empty bytes, the same as an empty file, so a
    // caller that needs to tell them apart has to check for the file itself.
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  TTestLanguage Language{{4392},
                         {{419, "Page"},
                          {410, "New note"},
                          {4340, "T4340 %s %d"},
                          {4341, "T4341 %s %d"},
                          {4342, "T4342 %s %d"},
                          {4345, "T4345 %s"},
                          {4390, "T4390 %s"},
                          {4391, "T4391 %s"},
                          {4393, "T4393 %s"}}};
  TTestClock Clock;
  TScopedAccessState Rights;
  TFolderCloudStore Store;
  TModelTestVault A, B;
  std::vector<TCloudChange> Changes;
  int Asked = 0;
  // The answer is no unless a test sets it, so a run that has to ask about deletions ends with an
  // error and deletes nothing.
  bool ConfirmAnswer = false;
};

// A formatted tab as a user makes it: bold, italic and coloured words, a nested list, a table of
// 3 × 3, a PNG and a JPEG picture, a link to an entry and one to a web page.
struct TRichTab
{
  QByteArray RTF;
  QString Text;
  QImage PNG;
  // Kept as encoded bytes, not as an image: JPEG loses detail each time it is encoded, so only
  // equal bytes show that the picture travelled untouched. The PNG loses nothing, and comparing
  // its pixels is enough.
  QByteArray JPEG;
};
// Writes the document from top to bottom with a single cursor and takes both RTF and Text from
// that one document, so the two agree as a real tab's would. The order of the parts matters to the
// tests: the PNG comes before the JPEG, and the entry link before the web link.
TRichTab MakeRichTab(const QString& EntryURL)
{
  TRichTab Made;
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  QTextCharFormat Italic;
  Italic.setFontItalic(true);
  QTextCharFormat Red;
  SetTextColor(Red, 0x0000FF);
  Cursor.insertText(QStringLiteral("Strong"), Bold);
  Cursor.insertText(QStringLiteral(" slanted"), Italic);
  Cursor.insertText(QStringLiteral(" red Ω"), Red);
  Cursor.insertBlock();
  QTextListFormat Outer;
  Outer.setStyle(QTextListFormat::ListDisc);
  Outer.setIndent(1);
  Cursor.insertList(Outer);
  Cursor.insertText(QStringLiteral("outer item"), QTextCharFormat());
  Cursor.insertBlock();
  QTextListFormat Inner;
  Inner.setStyle(QTextListFormat::ListDecimal);
  Inner.setIndent(2);
  // createList turns the current paragraph into the first item of a new list, while insertList
  // above starts a new paragraph for it. The paragraph just inserted belongs to the outer list,
  // and this moves it into the inner one, at indent 2 under "outer item".
  Cursor.createList(Inner);
  Cursor.insertText(QStringLiteral("inner item"));
  // A new paragraph would otherwise take over the list's format. The plain formats and the removal
  // below make sure the table that follows does not stand inside the inner list.
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  Cursor.setBlockFormat(QTextBlockFormat());
  if (QTextList* List = Cursor.currentList())
    List->remove(Cursor.block());
  QTextTable* Table = Cursor.insertTable(3, 3);
  for (int Row = 0; Row < 3; ++Row)
    for (int Column = 0; Column < 3; ++Column)
      Table->cellAt(Row, Column).firstCursorPosition().insertText(QStringLiteral("c%1%2").arg(Row).arg(Column));
  // insertTable leaves the cursor in the first cell. Without this move the pictures and links
  // would be put into the table instead of after it.
  Cursor.movePosition(QTextCursor::End);
  Cursor.insertBlock();
  Made.PNG = QImage(8, 6, QImage::Format_RGB32);
  Made.PNG.fill(QColor(10, 200, 30));
  Document.addResource(QTextDocument::ImageResource, QUrl("png1"), Made.PNG);
  QTextImageFormat Png;
  Png.setName("png1");
  Cursor.insertImage(Png);
  QImage Photo(16, 16, QImage::Format_RGB32);
  Photo.fill(QColor(200, 20, 90));
  QBuffer Jpeg(&Made.JPEG);
  Jpeg.open(QIODevice::WriteOnly);
  Photo.save(&Jpeg, "JPEG");
  // The JPEG is registered twice: decoded, as the image the document shows, and under
  // EncodedPictureName as its original bytes. The second is what lets the RTF carry the file as it
  // was instead of encoding the pixels anew.
  Document.addResource(QTextDocument::ImageResource, QUrl("jpg1"), QImage::fromData(Made.JPEG));
  Document.addResource(QTextDocument::UserResource, EncodedPictureName("jpg1"), Made.JPEG);
  QTextImageFormat Jpg;
  Jpg.setName("jpg1");
  Cursor.insertImage(Jpg);
  Cursor.insertBlock();
  QTextCharFormat EntryLink;
  EntryLink.setAnchor(true);
  EntryLink.setAnchorHref(EntryURL);
  Cursor.insertText(QStringLiteral("the bank"), EntryLink);
  // The plain format ends the link. Text inserted without a format takes the one before the
  // cursor, so " and " would become part of the entry link.
  Cursor.insertText(QStringLiteral(" and "), QTextCharFormat());
  QTextCharFormat WebLink;
  WebLink.setAnchor(true);
  WebLink.setAnchorHref(QStringLiteral("https://example.org/page"));
  Cursor.insertText(QStringLiteral("the site"), WebLink);
  Made.RTF = DocumentToRTF(Document);
  Made.Text = TNoteTabContent::PlainTextOf(Document);
  return Made;
}

// What a tab's RTF shows: its text, whether a bold and an italic run are there, its tables'
// shapes, its pictures and its link targets.
struct TLooks
{
  QString Text;
  bool Bold = false;
  bool Italic = false;
  std::vector<std::pair<int, int>> Tables;
  std::vector<QImage> Pictures;
  std::vector<QByteArray> Encoded;
  QStringList Links;
};
TLooks Looks(const QByteArray& RTF)
{
  TRichDocument Document;
  TLooks Result;
  // RTF that can't be read gives an empty result, which then fails the comparisons in the test
  // that called.
  if (!RTFToDocument(RTF, Document))
    return Result;
  Result.Text = TNoteTabContent::PlainTextOf(Document);
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
  {
    // Every cell has paragraphs of its own, so the table is noted only at the paragraph where it
    // begins. Otherwise a table of 3 × 3 would be listed at least nine times instead of once.
    if (QTextTable* Table = qobject_cast<QTextTable*>(QTextCursor(Block).currentTable());
        Table && QTextCursor(Block).position() == Table->firstPosition())
      Result.Tables.emplace_back(Table->rows(), Table->columns());
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextCharFormat Format = It.fragment().charFormat();
      Result.Bold = Result.Bold || Format.fontWeight() >= QFont::Bold;
      Result.Italic = Result.Italic || Format.fontItalic();
      if (Format.isImageFormat())
      {
        const QString Name = Format.toImageFormat().name();
        // Brought to one pixel format, because images of different formats do not compare equal
        // even when they show the same colours.
        Result.Pictures.push_back(
          Document.resource(QTextDocument::ImageResource, QUrl(Name)).value<QImage>().convertToFormat(QImage::Format_RGB32));
        // One entry is added for each picture, empty if the document holds no encoded bytes for
        // it. This keeps the indexes of Encoded and Pictures in step: with the tab from
        // MakeRichTab, 0 is the PNG and 1 the JPEG.
        Result.Encoded.push_back(
          Document.resource(QTextDocument::UserResource, EncodedPictureName(Name)).toByteArray());
      }
      // One link can be split into several fragments, for example where its formatting changes.
      // Each target is therefore taken once, in the order of its first appearance.
      if (Format.isAnchor() && !Format.anchorHref().isEmpty() && !Result.Links.contains(Format.anchorHref()))
        Result.Links << Format.anchorHref();
    }
  }
  return Result;
}

int64_t AddEntry(TModelTestVault& Vault, const QString& Title)
{
  TPassEntryList Entries(Vault.DB());
  TPassEntry* Entry = Entries.AddNew();
  Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), Title);
  Entries.Store(false);
  return Entry->FidItem;
}

// The password entries of the vault with the cloud, as their worker runs them, before its notes.
void SyncEntries(TModelTestVault& Vault, ICloudStore& Store)
{
  TDB& DB = Vault.DB();
  TSyncInfoList Entries(DB, stOwnCloud);
  Entries.Load(Profile, CloudPassEntries::SyncInfoDatabase);
  // The merge needs a links list and a place for the ids, but the entries made here have no links,
  // so both are dropped afterwards. What counts is the pairs left in the database, through which
  // the notes' links to entries are mapped.
  TWDLinkList Links(DB.DatabaseName());
  QStringList SyncIDs;
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on to
  // its own checks.
  ASSERT_TRUE(CloudPassEntries::SyncPassEntries(DB, Store, Entries, {}, TCloudMergeSettings(), Links, SyncIDs));
}
}  // namespace

TEST(NotesFileTest, RowsComeBackAndOlderFilesRead)
{
  TWDNote Row;
  // Larger than 32 bits can hold (the limit is 4294967295), so an id cut short on the way would
  // show up. The title below contains the separator and quotes for the same purpose: it only comes
  // back whole if it was quoted.
  Row.ID = 1234567890123LL;
  Row.idParent = 77;
  Row.LastChanged = TDateTime(45000.5);
  Row.Title = "<b>Plan</b>; \"A\"";
  Row.IsPrivate = true;
  Row.IconIndex = 105;
  Row.idTree = 9;
  Row.Expanded = true;
  Row.Index = 3;
  Row.ReadOnly = true;
  Row.Tags = "a;b";
  TWDNote Plain;
  Plain.ID = 5;
  Plain.Title = "x";
  const QByteArray Written = CloudNotes::WriteWDNotes({Row, Plain});
  EXPECT_TRUE(Written.startsWith("\xEF\xBB\xBF" "ID;idParent;LastChanged;Title;IsPrivate;IconIndex;idTree;Expanded;Index;"
                                 "ReadOnly;Tags;\r\n"));
  const std::vector<TWDNote> Back = CloudNotes::ReadWDNotes(Written);
  ASSERT_EQ(Back.size(), 2u);
  EXPECT_EQ(Back[0].ID, Row.ID);
  EXPECT_EQ(Back[0].Title, Row.Title);
  EXPECT_EQ(Back[0].IconIndex, 105);
  EXPECT_EQ(Back[0].Tags, "a;b");
  EXPECT_TRUE(Back[0].ReadOnly && Back[0].Expanded && Back[0].IsPrivate);
  EXPECT_EQ(Back[1].IconIndex, -2) << "an empty icon column";

  // The last two columns are missing from this header. The row must still be read, with ReadOnly
  // false and no tags, and the empty icon column gives -2 as it does in a new file.
  const std::vector<TWDNote> Older = CloudNotes::ReadWDNotes(
    "ID;idParent;LastChanged;Title;IsPrivate;IconIndex;idTree;Expanded;Index;\r\n8;0;20261213;Old;0;;4;1;2;\r\n");
  ASSERT_EQ(Older.size(), 1u);
  EXPECT_FALSE(Older[0].ReadOnly);
  EXPECT_TRUE(Older[0].Tags.isEmpty());
  EXPECT_EQ(Older[0].IconIndex, -2);
  // An id that is no number stops the reading of the whole file. If the row were skipped instead,
  // its note would look like one that had been deleted in the cloud.
  EXPECT_THROW(CloudNotes::ReadWDNotes("ID;idParent;LastChanged;Title;IsPrivate;IconIndex;idTree;Expanded;Index;\r\n"
                                       "x;0;20261213;Old;0;;4;1;2;\r\n"),
               ECloudRowDamaged);
}

TEST(NoteTabsFileTest, RowsKeepTheirBodySumsAndOlderFilesRead)
{
  TWDNoteTab Row{42, 7, TDateTime(45000.5), "Page; \"1\"", true, 0xFF, 2, true, "", CloudNoteTabs::BodySum("<p>x</p>")};
  const std::vector<TWDNoteTab> Back = CloudNoteTabs::ReadWDNoteTabs(CloudNoteTabs::WriteWDNoteTabs({Row}));
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_EQ(Back[0].Name, Row.Name);
  EXPECT_EQ(Back[0].FormatedSum, Row.FormatedSum);
  // The sum begins with the length of the body: the page given to BodySum has 8 bytes. TextSum
  // stays empty, because this tab's body is a page.
  EXPECT_TRUE(Back[0].FormatedSum.startsWith("8:"));
  EXPECT_TRUE(Back[0].TextSum.isEmpty());
  const std::vector<TWDNoteTab> Older =
    CloudNoteTabs::ReadWDNoteTabs("ID;idNote;LastChanged;Name;IsPrivate;Color;Index;\r\n3;4;20261213;P;0;5;1;\r\n");
  ASSERT_EQ(Older.size(), 1u);
  EXPECT_FALSE(Older[0].ReadOnly);
  EXPECT_TRUE(Older[0].FormatedSum.isEmpty() && Older[0].TextSum.isEmpty());
}

TEST(NoteTabLinksTest, ItemLinksTravelAsIdsOfTheLinksFileAndComeBackAsTheirURLs)
{
  TWDLinkList Links("/v/a.zelk");
  const QByteArray RTF = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"zelk:///v/a.zelk/passwords/12%20x\\u937 \\'3f\"}"
                         "{\\fldrslt bank}} {\\field{\\*\\fldinst HYPERLINK \"C:\\\\\\\\dir\"}{\\fldrslt f}} "
                         "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt web}}}";
  const QByteArray Up = CloudNoteTabs::StoreRTFURLToLinks(RTF, "55", Links);
  ASSERT_EQ(Links.Count(), 1);
  EXPECT_EQ(Links.Get(0).Link, QString::fromUtf8("zelk:///v/a.zelk/passwords/12 xΩ")) << "decoded to Unicode";
  EXPECT_TRUE(Up.contains("HYPERLINK \"" + QByteArray::number(Links.Get(0).ID) + "\"")) << Up.constData();
  EXPECT_TRUE(Up.contains("HYPERLINK \"https://example.org/\""));
  EXPECT_TRUE(Up.contains("HYPERLINK \"C:\\\\\\\\dir\"")) << "only item links become ids";

  // The added field holds a number no row has. It must stay as it is, since plain numbers in a
  // field are turned into links only when this tab has a row of that id.
  const QByteArray Down = CloudNoteTabs::LoadLinksToRTFURL(Up + "{\\field{\\*\\fldinst HYPERLINK \"999\"}{\\fldrslt ?}}",
                                                           "55", Links);
  EXPECT_TRUE(Down.contains("HYPERLINK \"zelk:///v/a.zelk/passwords/12 x\\u937\"")) << Down.constData();
  EXPECT_TRUE(Down.contains("HYPERLINK \"999\"")) << "an id the tab has no row of stays";
  EXPECT_EQ(CloudNoteTabs::LoadLinksToRTFURL(Up, "56", Links), Up) << "another tab's ids are not this tab's";
}

TEST_F(NotesSyncTest, ATreeThreeLevelsDeepArrivesWithItsTabsAndThenNothingMoves)
{
  // Middle refers to Top and Bottom to Middle by ids of vault A. In B each parent has another id,
  // so the chain only holds if each parent is paired before its children are placed.
  const int64_t Top = AddNote(A.DB(), "Top", 0, {"top text"});
  const int64_t Middle = AddNote(A.DB(), "Middle", Top, {"middle one", "middle two"});
  AddNote(A.DB(), "Bottom", Middle, {"bottom ascii"});
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  EXPECT_EQ(Shown(B), Shown(A));
  EXPECT_EQ(Shown(B)["Bottom"].Parent, "Middle");
  EXPECT_EQ(Shown(B)["Middle"].Parent, "Top");
  EXPECT_EQ(Failures(), 0);

  // Both at rest: nothing is written any more.
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  // The two runs above let each vault take in whatever the other wrote last. Only after that is
  // the list of stored files cleared, so that the next two runs are judged on their own.
  Store.Stored.clear();
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(", ").toStdString();
}

TEST_F(NotesSyncTest, AFormattedTabArrivesWholeAndItsEntryLinkNamesTheOtherVaultsEntry)
{
  const int64_t EntryA = AddEntry(A, "Bank");
  // The link is written as a user's link in A would be, with A's database name and A's entry id.
  // Neither is valid in B, which is why the test compares with an address built from B's own entry
  // at the end.
  const TRichTab Made = MakeRichTab(QStringLiteral("zelk://") + A.DB().DatabaseName() + "/passwords/" +
                                    QString::number(EntryA));
  AddNote(A.DB(), "Formatted", 0, {"x"});
  Edit(A, "Formatted", [&](TNote& Note) { FirstTab(Note)->SetContent(Made.Text, Made.RTF); });
  // The entries go first, because the note's link can only be sent in remote form if the entry
  // already has its pair. For B the same order holds below: without the pair the remote id could
  // not be turned into B's entry.
  SyncEntries(A, Store);
  ASSERT_TRUE(Run(A));
  // The body is a page other programs read: its pictures inside it, the entry link as an id.
  const QByteArray Page = Read(BodyFile("Page 1"));
  EXPECT_TRUE(Page.contains("data:image/png;base64,")) << Page.left(400).constData();
  EXPECT_TRUE(Page.contains("data:image/jpeg;base64,"));
  EXPECT_TRUE(Page.contains("https://example.org/page"));
  EXPECT_FALSE(Page.contains("passwords")) << "the entry link goes as a link id";

  SyncEntries(B, Store);
  ASSERT_TRUE(Run(B));
  EXPECT_EQ(Failures(), 0);
  TNoteList List(B.DB());
  List.LoadAll();
  ASSERT_EQ(List.Count(), 1);
  List.Items(0)->LoadTabs(true);
  ASSERT_EQ(List.Items(0)->GetTabs().Count(), 1);
  // The original RTF goes through the same reader as the one that arrived, so differences the
  // reader itself makes cancel out and only those of the journey remain.
  const TLooks Was = Looks(Made.RTF);
  const TLooks Came = Looks(List.Items(0)->GetTabs().Items(0)->GetFormatedText().data());
  EXPECT_EQ(Came.Text, Was.Text);
  EXPECT_TRUE(Came.Bold && Came.Italic);
  EXPECT_EQ(Came.Tables, (std::vector<std::pair<int, int>>{{3, 3}}));
  ASSERT_EQ(Came.Pictures.size(), 2u);
  EXPECT_EQ(Came.Pictures[0], Made.PNG.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(Came.Encoded[1], Made.JPEG) << "the JPEG arrives as its own bytes";
  TPassEntryList Entries(B.DB());
  Entries.LoadAll();
  ASSERT_EQ(Entries.Count(), 1);
  const QString EntryB = QStringLiteral("zelk://") + B.DB().DatabaseName() + "/passwords/" +
                         QString::number(Entries.Items(0)->FidItem);
  EXPECT_EQ(Came.Links, (QStringList{EntryB, "https://example.org/page"}));
  EXPECT_EQ(List.Items(0)->GetTabs().Items(0)->FText, Made.Text);
}

TEST_F(NotesSyncTest, OlderAndForeignBodiesAreRead)
{
  AddNote(A.DB(), "Bodies", 0, {"one", "two", "three"});
  ASSERT_TRUE(Run(A));
  // Another program's files in place of this vault's, each a body of older versions.
  std::vector<TWDNoteTab> Rows = CloudNoteTabs::ReadWDNoteTabs(Store.Load(CloudFiles::NoteTabsFile, false));
  ASSERT_EQ(Rows.size(), 3u);
  std::sort(Rows.begin(), Rows.end(), [](const TWDNoteTab& L, const TWDNoteTab& R) { return L.Index < R.Index; });
  // The byte E9 followed by a space is not valid UTF-8, so the first text can only be read as
  // windows-1252. In the second, C3 A9 is é and CE A9 is Ω, which would come out as four wrong
  // characters in windows-1252.
  const struct
  {
    const char* What;
    QByteArray Bytes;
    const char* Ext;
    QString Expected;
  } Cases[] = {
    {"windows-1252", "caf\xE9 cr\xE8me", ".txt", QString::fromUtf8("café crème")},
    {"UTF-8", "caf\xC3\xA9 \xCE\xA9", ".txt", QString::fromUtf8("café Ω")},
    {"RTF of an older version", "{\\rtf1\\ansi{\\b old} rtf\\par}", ".rtf", "old rtf"},
  };
  for (size_t I = 0; I < std::size(Cases); ++I)
  {
    // Both kinds of body are removed first, so that the case's file is the only one left for the
    // tab, whichever extension it was sent with.
    for (const char* Ext : {".txt", ".html"})
      QFile::remove(Store.Path(QStringLiteral("Notes/%1%2").arg(Rows[I].ID).arg(Ext)));
    WriteFile(Store.Path(QStringLiteral("Notes/%1%2").arg(Rows[I].ID).arg(Cases[I].Ext)), Cases[I].Bytes);
    // The sums belong to the bodies that were just replaced. Left in place, they would not match
    // the new bytes and the tabs would be reported as damaged; empty sums are what an older file
    // has.
    Rows[I].TextSum.clear();
    Rows[I].FormatedSum.clear();
  }
  Store.Store(CloudFiles::NoteTabsFile, CloudNoteTabs::WriteWDNoteTabs(Rows), false);
  ASSERT_TRUE(Run(B));
  const TShownNote Note = Shown(B)["Bodies"];
  ASSERT_EQ(Note.Tabs.size(), 3u);
  for (size_t I = 0; I < std::size(Cases); ++I)
    EXPECT_EQ(Note.Tabs.at(Rows[I].Name).Text.trimmed(), Cases[I].Expected) << Cases[I].What;
  EXPECT_TRUE(Note.Tabs.at(Rows[2].Name).Formatted);

  // A vault that holds the tab formatted sends the RTF body again as a page; the RTF is left, and
  // every vault reads the page from then on.
  ASSERT_TRUE(Run(B));
  EXPECT_TRUE(QFile::exists(Store.Path(QStringLiteral("Notes/%1.html").arg(Rows[2].ID))));
  EXPECT_TRUE(QFile::exists(Store.Path(QStringLiteral("Notes/%1.rtf").arg(Rows[2].ID))));
  ASSERT_TRUE(Run(A));
  EXPECT_EQ(Shown(A)["Bodies"], Shown(B)["Bodies"]);
  EXPECT_EQ(Failures(), 0);
}

TEST_F(NotesSyncTest, APlainTextThatIsNotASCIIGoesAsAPageAndArrivesWhole)
{
  AddNote(A.DB(), "Greek", 0, {QString::fromUtf8("Ω and é"), "plain ascii"});
  ASSERT_TRUE(Run(A));
  EXPECT_TRUE(BodyFile("Page 1").endsWith(".html")) << BodyFile("Page 1").toStdString();
  EXPECT_TRUE(BodyFile("Page 2").endsWith(".txt"));
  ASSERT_TRUE(Run(B));
  // Only the text is compared here, and trimmed, as this tab came as a page. The ASCII tab below
  // must match exactly and stay unformatted: the choice of file is made for each tab, not for the
  // note.
  EXPECT_EQ(Shown(B)["Greek"].Tabs["Page 1"].Text.trimmed(), QString::fromUtf8("Ω and é"));
  EXPECT_EQ(Shown(B)["Greek"].Tabs["Page 2"], (TShownTab{"plain ascii", false}));
}

TEST_F(NotesSyncTest, EditsOnBothSidesMergeValueByValue)
{
  const int64_t Home = AddNote(A.DB(), "Home", 0, {"base"});
  AddNote(A.DB(), "Work", 0, {"work"});
  AddNote(A.DB(), "Moved", 0, {"m"});
  AddNote(A.DB(), "Same tab", 0, {"same"});
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  Clock.Advance(10000);
  // A: a title, a move to another parent, one tab body; B: a tab's text, a rename, the same
  // tab body.
  Edit(A, "Home", [](TNote& Note) { Note.SetTitle("Home renamed"); });
  Edit(B, "Home", [](TNote& Note) { FirstTab(Note)->SetText("edited in B"); });
  Edit(A, "Moved", [&](TNote& Note) { Note.SetidParent(Home); });
  Edit(B, "Moved", [](TNote& Note) { Note.SetTitle("Moved and renamed"); });
  Edit(A, "Same tab", [](TNote& Note) { FirstTab(Note)->SetText("A's text"); });
  // B's edit of the same tab is made later than A's, so that the newer one is known and must win
  // whichever vault runs first.
  Clock.Advance(10000);
  Edit(B, "Same tab", [](TNote& Note) { FirstTab(Note)->SetText("B's text"); });
  // Three runs are needed: A sends its edits, B merges them with its own and sends the result, and
  // A then takes over what came from B.
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  ASSERT_TRUE(Run(A));
  const TShown InB = Shown(B);
  EXPECT_EQ(Shown(A), InB);
  ASSERT_TRUE(InB.count("Home renamed"));
  EXPECT_EQ(InB.at("Home renamed").Tabs.at("Page 1").Text, "edited in B");
  ASSERT_TRUE(InB.count("Moved and renamed"));
  EXPECT_EQ(InB.at("Moved and renamed").Parent, "Home renamed");
  EXPECT_EQ(InB.at("Same tab").Tabs.at("Page 1").Text, "B's text") << "the newer body kept";
  // Only "Same tab" had one value changed on both sides. In "Home" it was the title against a
  // tab's text, and in "Moved" the parent against the title, so both changes are kept there
  // without a conflict.
  EXPECT_EQ(Conflicts(), 1);
  // The losing body is in the tab's history in B, which held both.
  TSQL& History = B.DB().ExecReadSQL(QStringLiteral("select count(*) from HistNoteTabView"));
  EXPECT_GT(History.Fields(0).AsInteger(), 0);
  History.Close();
  // History rows alone could come from other edits, so this looks for the text that lost. The
  // doubled quote is SQL's way of writing the one in "A's text".
  EXPECT_TRUE(B.DB().ExecReadSQL(QStringLiteral("select count(*) from HistNoteTabView where Text starting with 'A''s text'"))
                .Fields(0)
                .AsInteger() > 0);
}

TEST_F(NotesSyncTest, ADeletionNeedsEvidenceAndAChangedNoteOutlivesIt)
{
  // Two of three notes are going to be deleted, and if a run asks about that it must go on; with
  // the default answer it would end with an error.
  ConfirmAnswer = true;
  AddNote(A.DB(), "Kept", 0, {"k"});
  AddNote(A.DB(), "Gone", 0, {"g"});
  AddNote(A.DB(), "Edited", 0, {"e"});
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  Clock.Advance(10000);
  {
    TNoteList List(A.DB());
    List.LoadAll();
    for (const char* Title : {"Gone", "Edited"})
      List.MoveToTrash(List.FindItem(QString::fromLatin1(Title)), false);
  }
  // B edits the note before it has heard of the deletion. When B then runs, "Gone" is unchanged
  // since it was paired and may go, while "Edited" has a change the cloud lacks, so it is kept and
  // sent up again. A gets it back in its next run.
  Edit(B, "Edited", [](TNote& Note) { FirstTab(Note)->SetText("edited in B"); });
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  const TShown InB = Shown(B);
  EXPECT_FALSE(InB.count("Gone"));
  ASSERT_TRUE(InB.count("Edited")) << "deleted in A while edited in B: kept with the change";
  EXPECT_EQ(InB.at("Edited").Tabs.at("Page 1").Text, "edited in B");
  ASSERT_TRUE(Run(A));
  EXPECT_TRUE(Shown(A).count("Edited"));
}

TEST_F(NotesSyncTest, DamagedIndexFilesDeleteNothing)
{
  for (int I = 0; I < 3; ++I)
    AddNote(A.DB(), QStringLiteral("N%1").arg(I), 0, {QStringLiteral("t%1").arg(I)});
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  const TShown All = Shown(B);
  for (const char* File : {CloudFiles::NotesFile, CloudFiles::NoteTabsFile})
  {
    const QByteArray Whole = Store.Load(File, false);
    // Without the sums of the server's folder a file short of a line or with a byte flipped is
    // another vault's store: those are the server test's.
    std::vector<TIndexDamage> Cases = IndexDamages(Whole);
    // Only the first three damages can be noticed in the file alone, so this relies on the order
    // in which IndexDamages lists them. A new kind of damage put before them would change what is
    // tested here.
    Cases.resize(3);
    for (const auto& Case : Cases)
    {
      SCOPED_TRACE(std::string(File) + " " + Case.What);
      // A case without bytes stands for a file that is gone altogether.
      if (Case.Bytes)
        WriteFile(Store.Path(File), *Case.Bytes);
      else
        QFile::remove(Store.Path(File));
      QString Error;
      EXPECT_FALSE(Run(B, 0, true, &Error));
      EXPECT_TRUE(Error.contains(QString::fromLatin1(File))) << Error.toStdString();
      EXPECT_EQ(Shown(B), All);
      // With the file whole again, B must run through and show the same notes. This proves that
      // the refused run left no half-made pairs behind, which could have caused deletions or
      // duplicates only now.
      WriteFile(Store.Path(File), Whole);
      EXPECT_TRUE(Run(B));
      EXPECT_EQ(Shown(B), All);
    }
  }
}

TEST_F(NotesSyncTest, ADamagedBodyLeavesTheTabAsItIsAndNamesTheFile)
{
  AddNote(A.DB(), "Body", 0, {"version 0"});
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  const struct
  {
    const char* What;
    std::function<void(const QString& File, const QByteArray& Whole)> Damage;
  } Cases[] = {
    {"deleted", [](const QString& File, const QByteArray&) { QFile::remove(File); }},
    {"cut", [](const QString& File, const QByteArray& Whole) { WriteFile(File, Whole.left(Whole.size() / 2)); }},
    {"one byte flipped",
     [](const QString& File, QByteArray Whole) {
       // One bit changes and the length stays the same, so the length at the start of the sum
       // can't reveal this; the rest of the sum has to.
       Whole[3] = char(Whole[3] ^ 0x01);
       WriteFile(File, Whole);
     }},
  };
  QString Held = "version 0";
  int Version = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    // Each round needs a new text, so that B has a body to fetch. Held is what B still shows from
    // the round before, "version 0" in the first one.
    const QString After = QStringLiteral("version %1, edited in A").arg(++Version);
    Clock.Advance(10000);
    Edit(A, "Body", [&](TNote& Note) { FirstTab(Note)->SetText(After); });
    ASSERT_TRUE(Run(A));
    const QString File = BodyFile("Page 1");
    const QByteArray Whole = Read(File);
    Case.Damage(File, Whole);
    Changes.clear();
    // The run itself succeeds: a damaged body is reported as one failed change for that tab and
    // does not stop the others.
    ASSERT_TRUE(Run(B));
    ASSERT_EQ(Failures(), 1);
    const auto Failed = std::find_if(Changes.begin(), Changes.end(),
                                     [](const TCloudChange& C) { return C.What == TCloudChange::Failed; });
    EXPECT_TRUE(Failed->Detail.contains(QFileInfo(File).fileName())) << Failed->Detail.toStdString();
    EXPECT_EQ(Shown(B)["Body"].Tabs["Page 1"].Text, Held) << "the tab is neither emptied nor changed";
    // The file is put back without a new edit in A. B can only fetch the text now if the failed
    // run did not record the tab as up to date.
    WriteFile(File, Whole);
    Changes.clear();
    ASSERT_TRUE(Run(B));
    EXPECT_EQ(Failures(), 0);
    EXPECT_EQ(Shown(B)["Body"].Tabs["Page 1"].Text, After);
    Held = After;
  }
}

TEST_F(NotesSyncTest, AnUploadThatFailsHalfWayLeavesTheVaultAsItWasAndTheNextRunEndsIt)
{
  AddNote(A.DB(), "Up", 0, {"body"});
  // The notes are stored before the tabs, so this failure leaves the cloud with a row for the note
  // but no list of its tabs. The next run has to complete that without making a second note or
  // tab.
  Store.FailNext << CloudFiles::NoteTabsFile;
  QString Error;
  EXPECT_FALSE(Run(A, 0, true, &Error));
  EXPECT_FALSE(Error.isEmpty());
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  EXPECT_EQ(Shown(B), Shown(A));
  EXPECT_EQ(Shown(B)["Up"].Tabs.size(), 1u) << "no tab twice";
}

TEST_F(NotesSyncTest, NotesWhosePairsWereLostArePairedByTitleNotDuplicated)
{
  const int64_t Top = AddNote(A.DB(), "Top", 0, {"t"});
  AddNote(A.DB(), "Child", Top, {"c"});
  ASSERT_TRUE(Run(A));
  // As after a run that stopped once the cloud held the rows: the vault kept no records.
  A.DB().ExecSQLStrings(1, "delete from SyncInfo", false);
  ASSERT_TRUE(Run(A));
  // Two rows, not four: with its records gone the vault has to recognise its own notes in the
  // cloud by their titles, "Child" included, which stands under "Top".
  EXPECT_EQ(CloudNotes::ReadWDNotes(Store.Load(CloudFiles::NotesFile, false)).size(), 2u);
  EXPECT_EQ(CloudNoteTabs::ReadWDNoteTabs(Store.Load(CloudFiles::NoteTabsFile, false)).size(), 2u);
  EXPECT_EQ(Shown(A).size(), 2u);
  // Without records there is no earlier state to compare with, but both sides hold the same
  // values, and equal values are no conflict.
  EXPECT_EQ(Conflicts(), 0);
}

TEST_F(NotesSyncTest, RowsOfTreesAndNotesThisVaultHasNoPairOfStayInTheFiles)
{
  AddNote(A.DB(), "Mine", 0, {"m"});
  ASSERT_TRUE(Run(A));
  // Another vault's note in a tree this vault never saw, with its tab.
  std::vector<TWDNote> Notes = CloudNotes::ReadWDNotes(Store.Load(CloudFiles::NotesFile, false));
  // Tree 999 has no pair in A, so the note can't be placed there. It must be passed over without
  // being shown, reported as failed or taken out of the file.
  Notes.push_back({424242, 0, TDateTime(45000.0), "Foreign", false, -2, 999, false, 0, false, {}});
  Store.Store(CloudFiles::NotesFile, CloudNotes::WriteWDNotes(Notes), false);
  std::vector<TWDNoteTab> Tabs = CloudNoteTabs::ReadWDNoteTabs(Store.Load(CloudFiles::NoteTabsFile, false));
  Tabs.push_back({535353, 424242, TDateTime(45000.0), "Foreign tab", false, 0, 0, false, {}, {}});
  Store.Store(CloudFiles::NoteTabsFile, CloudNoteTabs::WriteWDNoteTabs(Tabs), false);
  Clock.Advance(10000);
  // The rename and the new note make A write both files anew. Without such a change the foreign
  // rows would still be there simply because nothing had touched the files.
  Edit(A, "Mine", [](TNote& Note) { Note.SetTitle("Mine renamed"); });
  AddNote(A.DB(), "Second", 0, {"s"});
  ASSERT_TRUE(Run(A));
  const std::vector<TWDNote> After = CloudNotes::ReadWDNotes(Store.Load(CloudFiles::NotesFile, false));
  EXPECT_TRUE(std::any_of(After.begin(), After.end(), [](const TWDNote& Row) { return Row.ID == 424242; }));
  const std::vector<TWDNoteTab> TabsAfter = CloudNoteTabs::ReadWDNoteTabs(Store.Load(CloudFiles::NoteTabsFile, false));
  EXPECT_TRUE(std::any_of(TabsAfter.begin(), TabsAfter.end(), [](const TWDNoteTab& Row) { return Row.ID == 535353; }));
  EXPECT_EQ(Failures(), 0);
  EXPECT_FALSE(Shown(A).count("Foreign"));
}

TEST_F(NotesSyncTest, ManyDeletionsAreAskedFirst)
{
  for (int I = 0; I < 4; ++I)
    AddNote(A.DB(), QStringLiteral("N%1").arg(I), 0, {"x"});
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  {
    TNoteList List(A.DB());
    List.LoadAll();
    for (int I = 0; I < 3; ++I)
      List.MoveToTrash(List.FindItem(QStringLiteral("N%1").arg(I)), false);
  }
  // A runs with the answer still set to no: the user has already deleted these notes here, and the
  // question comes up in B, where the deletions arrive.
  ASSERT_TRUE(Run(A));
  QString Error;
  // Three of four notes would go, so B asks, gets a no and ends the run with an error. None of the
  // three is deleted, not even a part of them.
  EXPECT_FALSE(Run(B, 0, true, &Error));
  EXPECT_EQ(Asked, 3);
  EXPECT_EQ(Shown(B).size(), 4u) << "declined: nothing deleted";
  // The declined run left the notes and their pairs as they were, so the next one finds the same
  // three deletions and can carry them out.
  ConfirmAnswer = true;
  ASSERT_TRUE(Run(B));
  EXPECT_EQ(Shown(B).size(), 1u);
  TNoteList Trash(B.DB(), true);
  Trash.LoadAll();
  EXPECT_EQ(Trash.Count(), 3) << "deleted notes go to the trash";
}
