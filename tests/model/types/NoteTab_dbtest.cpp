/*
 * Stores note tabs through TNoteTab and compares two views of the result: the raw columns, read by
 * SQL, and the tab as a newly loaded list gives it back. The difference matters most for formatted
 * text, where links to vault items are kept as ids into the Links table and turned into URLs again
 * on loading. AddStoredNote, AddTab and Reload make up the usual round trip, with StoredRTF and
 * StoredLink looking at what lies between. The tests run for both kinds of vault, so a failure in
 * only one of them points to the encryption.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "model/items/BlobCompression.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/types/Note.h"

using namespace ZelkTest;

// Note tabs in the vault: the formatted text with its item links, the split plain text,
// colours, margins, names and the per-user order.
namespace
{
class NoteTabTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  NoteTabTest() : Vault(GetParam()) {}

  TDB& DB() { return Vault.DB(); }

  // A stored note of its own tree.
  TNote* AddStoredNote(TNoteList& Notes)
  {
    TNote* Note = Notes.AddNew();
    Note->SetidTree(AddNoteTree(DB()));
    Note->Store(false);
    return Note;
  }
  TNoteTab* AddTab(TNote* Note, const QByteArray& RTF = QByteArray())
  {
    TNoteTab* Tab = Note->GetTabs().AddNew();
    Tab->SetText("text");
    // The RTF goes directly into the buffer, so Store is the first to process its links.
    Tab->GetFormatedText().buffer() = RTF;
    Tab->Store(false);
    return Tab;
  }
  // The tabs of the note as a new list reads them.
  TNoteTab* Reload(TNoteList& Notes, const TNote* Note, int Index = 0)
  {
    Notes.Load(QString::number(Note->GetidItem()));
    Notes.Items(0)->LoadTabs(true);
    return Notes.Items(0)->GetTabs().Items(Index);
  }
  // The formatted text as the vault holds it, decrypted and inflated.
  QByteArray StoredRTF(int64_t idTab)
  {
    // Reading the column without TNoteTab keeps the link ids visible; loading a tab would already
    // have turned them into URLs.
    TSQL& SQL = DB().PrepareReadSQL("select FormatedText from NoteTabEditView where idNoteTab=:P0");
    SQL.Params(0).SetAsInt64(idTab);
    SQL.ExecQuery();
    const QByteArray Stored = SQL.Fields(0).AsBytes();
    SQL.Close();
    return InflateValue(Stored);
  }
  // Links holds a short form of the link, which is expanded against this vault before it is
  // compared.
  QString StoredLink(int64_t idLink)
  {
    return ShortLinkToLink(DB(), DB().ReadFieldAsUTF8String("select Link from Links where idLink=:P0", idLink));
  }
  QString Own(const QString& Rest) { return "zelk://" + DB().DatabaseName() + Rest; }

  // The quote, brace and \plain are laid out just as loading writes an item link back, which is
  // what allows whole documents to be compared byte for byte.
  static QByteArray Field(const QByteArray& Target, const QByteArray& Caption = "Bank")
  {
    return "{\\field{\\*\\fldinst HYPERLINK \"" + Target + "\"}{\\fldrslt \\plain " + Caption + "}}";
  }
  static QByteArray Document(const QByteArray& Body) { return "{\\rtf1\\ansi " + Body + "\\par }"; }

  TTestLanguage Language{{410, 419}};
  TModelTestVault Vault;
};

TEST_P(NoteTabTest, ItemLinksAreStoredAsLinkIdsAndReadBackAsURLs)
{
  const struct
  {
    QByteArray Target;  // as the editor writes it
    QString Link;       // the link the vault keeps
    bool SameOnReading;
  } Cases[] = {
    {Own("/passwords/123").toUtf8(), Own("/passwords/123"), true},
    // A backslash doubled in the field, or doubled twice by a writer that escapes again.
    {"zelk://C:\\\\Vaults\\\\other.zdb/passwords/12", "zelk://C:\\Vaults\\other.zdb/passwords/12", true},
    {"zelk://C:\\\\\\\\Vaults\\\\\\\\other.zdb/passwords/12", "zelk://C:\\Vaults\\other.zdb/passwords/12", false},
    // Blanks as %20, characters as RTF Unicode escapes with their fallbacks.
    {"zelk://C:\\\\My%20Vaults\\\\v\\u228 \\'e4lt\\uc1 .zdb/notes/7",
     QString::fromUtf8("zelk://C:\\My Vaults\\vält .zdb/notes/7"), false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Target.toStdString());
    TNoteList Notes(DB());
    TNote* Note = AddStoredNote(Notes);
    const QByteArray RTF = Document("See " + Field(Case.Target) + " now.");
    const TNoteTab* Tab = AddTab(Note, RTF);

    const QByteArray Stored = StoredRTF(Tab->GetidItem());
    const QByteArray Start = "HYPERLINK \"";
    // The target runs from behind the opening quote to the next quote. In the stored text it
    // should be a bare number, the id of the row in Links.
    const qsizetype At = Stored.indexOf(Start) + Start.size();
    const QByteArray Target = Stored.mid(At, Stored.indexOf('"', At) - At);
    EXPECT_EQ(StoredLink(Target.toLongLong()), Case.Link);
    // The text ahead of the target must not move or change when the id replaces the URL.
    EXPECT_EQ(Stored.left(At), RTF.left(At));

    TNoteList Loaded(DB());
    TNoteTab* Read = Reload(Loaded, Note);
    // Only the link is kept, not its spelling, so targets written in another way come back in one
    // standard form: backslashes doubled once, blanks as blanks and ä as its single Latin-1 byte.
    if (Case.SameOnReading)
      EXPECT_EQ(Read->GetFormatedText().data(), RTF);
    else
      EXPECT_EQ(Read->GetFormatedText().data(),
                Document("See " + Field(QString(Case.Link).replace("\\", "\\\\").toLatin1()) + " now."));
    // A reader starts at the current position, so loading must leave it at the beginning.
    EXPECT_EQ(Read->GetFormatedText().pos(), 0);
  }
}

TEST_P(NoteTabTest, WebLinksAndOtherFieldsAreStoredUnchanged)
{
  TNoteList Notes(DB());
  TNote* Note = AddStoredNote(Notes);
  // The bare 12345 looks just like a stored link id, yet it must come through both storing and
  // loading as it is. The PAGE field is no link at all.
  const QByteArray RTF =
    Document(Field("https://example.com/a?b=1") + Field("12345") + "{\\field{\\*\\fldinst PAGE }}");
  const TNoteTab* Tab = AddTab(Note, RTF);
  EXPECT_EQ(StoredRTF(Tab->GetidItem()), RTF);
  TNoteList Loaded(DB());
  EXPECT_EQ(Reload(Loaded, Note)->GetFormatedText().data(), RTF);
}

TEST_P(NoteTabTest, ALinkTargetEndsWithItsFieldAndNeverSwallowsTheTextAfterIt)
{
  // The first field closes its target with a quote and a blank, as word processors write it;
  // read up to the next quote followed by a brace, its target would run on into the second
  // field and take the text between them with it.
  TNoteList Notes(DB());
  TNote* Note = AddStoredNote(Notes);
  const QByteArray First = Own("/passwords/1").toUtf8();
  const QByteArray Second = Own("/passwords/2").toUtf8();
  const QByteArray RTF =
    Document("{\\field{\\*\\fldinst HYPERLINK \"" + First + "\" }{\\fldrslt one}} text \\par " + Field(Second, "two"));
  const TNoteTab* Tab = AddTab(Note, RTF);

  const QByteArray Stored = StoredRTF(Tab->GetidItem());
  // The text between the fields is still there and no item URL is left, so both links were
  // replaced, each within its own field.
  EXPECT_TRUE(Stored.contains(" text \\par ")) << Stored.constData();
  EXPECT_FALSE(Stored.contains("zelk://")) << Stored.constData();
  TNoteList Loaded(DB());
  EXPECT_EQ(Reload(Loaded, Note)->GetFormatedText().data(), RTF);
}

TEST_P(NoteTabTest, PlainTextIsSplitAtByte4000AndJoinedOnReading)
{
  // 3000 bytes of "a", 2000 for the 1000 two-byte "é" and 3 for "end"; the first column takes 4000
  // and leaves 1003 for Text2.
  const QString Long = QString(3000, u'a') + QString(1000, QChar(0x00E9)) + "end";  // 5003 bytes
  const struct
  {
    QString Text;
    int TextBytes, Text2Bytes;
  } Cases[] = {
    {"short", 5, 0},
    {QString(4000, u'x'), 4000, 0},
    // The second byte of the last "é" goes to Text2.
    {QString(3999, u'x') + QChar(0x00E9), 4000, 1},
    {Long, 4000, 1003},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.TextBytes + Case.Text2Bytes);
    TNoteList Notes(DB());
    TNote* Note = AddStoredNote(Notes);
    TNoteTab* Tab = Note->GetTabs().AddNew();
    Tab->SetText(Case.Text);
    Tab->Store(false);

    TSQL& SQL = DB().PrepareReadSQL("select Text,Text2 from NoteTabEditView where idNoteTab=:P0");
    SQL.Params(0).SetAsInt64(Tab->GetidItem());
    SQL.ExecQuery();
    EXPECT_EQ(SQL.Fields(0).AsBytes().size(), Case.TextBytes);
    EXPECT_EQ(SQL.Fields(1).AsBytes().size(), Case.Text2Bytes);
    SQL.Close();
    TNoteList Loaded(DB());
    // With 3999 "x" and one "é" the cut falls inside the character, so the two parts have to be
    // joined as bytes before they are decoded as UTF-8.
    EXPECT_EQ(Reload(Loaded, Note)->GetText(), Case.Text);
  }
}

TEST_P(NoteTabTest, ColoursAndMarginsComeBackAsStored)
{
  // NoteTabNoColor is stored as null rather than as a number. 0x80000005 has its top bit set and
  // must not come back altered by a signed column, and the margins cover both ends of the 16-bit
  // range.
  const struct
  {
    uint32_t BackColor;
    int16_t Left, Right, Top, Bottom;
    bool BackColorNull;
  } Cases[] = {
    {NoteTabNoColor, -1, -1, -1, -1, true},
    {0x00FF8040, 10, -5, 300, 0, false},
    {0x80000005, -32768, 32767, 1, -2, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.BackColor);
    TNoteList Notes(DB());
    TNote* Note = AddStoredNote(Notes);
    TNoteTab* Tab = Note->GetTabs().AddNew();
    Tab->SetBackColor(Case.BackColor);
    Tab->SetColor(0x0000FF);
    Tab->SetMargin(nsLeft, Case.Left);
    Tab->SetMargin(nsRight, Case.Right);
    Tab->SetMargin(nsTop, Case.Top);
    Tab->SetMargin(nsBottom, Case.Bottom);
    Tab->Store(false);
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from NoteTabEditView where BackColor is null and idNoteTab=:P0",
                                      Tab->GetidItem()),
              Case.BackColorNull ? 1 : 0);

    TNoteList Loaded(DB());
    const TNoteTab* Read = Reload(Loaded, Note);
    EXPECT_EQ(Read->FBackColor, Case.BackColor);
    EXPECT_EQ(Read->FColor, 0x0000FFu);
    EXPECT_EQ(Read->GetMargin(nsLeft), Case.Left);
    EXPECT_EQ(Read->GetMargin(nsRight), Case.Right);
    EXPECT_EQ(Read->GetMargin(nsTop), Case.Top);
    EXPECT_EQ(Read->GetMargin(nsBottom), Case.Bottom);
  }
}

TEST_P(NoteTabTest, ANewTabTakesTheNumberAfterTheHighestAndTheOrderIsEachUsersOwn)
{
  TNoteList Notes(DB());
  TNote* Note = AddStoredNote(Notes);
  TNoteTabList& Tabs = Note->GetTabs();
  TNoteTab* First = Tabs.AddNew();
  // The name is text 419 of the test language followed by a number, starting at 1 for the first
  // tab.
  EXPECT_EQ(First->FSubject, "T419 1");
  First->SetSubject("T419 5");
  // A name without a number behind the text is passed over, so the highest is the 5 set above and
  // the next tab gets 6, although it is only the third.
  Tabs.AddNew()->SetSubject("T419 x");
  EXPECT_EQ(Tabs.AddNew()->FSubject, "T419 6");
  EXPECT_EQ(Tabs.Items(2)->FIndex, 2);
  // The user turns the order round.
  for (int I = 0; I < Tabs.Count(); ++I)
    Tabs.Items(I)->SetIndex(Tabs.Count() - 1 - I);
  Tabs.Store(false);

  TNoteList Loaded(DB());
  Loaded.Load(QString::number(Note->GetidItem()));
  Loaded.Items(0)->LoadTabs(false);
  const TNoteTabList& Read = Loaded.Items(0)->GetTabs();
  ASSERT_EQ(Read.Count(), 3);
  EXPECT_EQ(Read.Items(0)->FSubject, "T419 6");
  EXPECT_EQ(Read.Items(2)->FSubject, "T419 5");
  // The order takes one row per tab for the connected user, kept apart from the tabs themselves.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from NoteTabUserDataView"), 3);
}

TEST_P(NoteTabTest, MakingAPrivateTabPublicMakesItsNotePublicAndStampsIt)
{
  TNoteList Notes(DB());
  TNote* Note = AddStoredNote(Notes);
  Note->SetStatus(isPrivate);
  TNoteTab* Tab = Note->GetTabs().AddNew();
  // The new tab takes over the private status of its note; without that, making it public would
  // change nothing.
  ASSERT_EQ(Tab->GetStatus(), isPrivate);
  // The note gets an old time first, so that matching the tab's time below shows it was stamped
  // afresh.
  Note->SetChangeState(OldTime, false);

  Tab->SetStatus(isPublic);
  EXPECT_EQ(Note->GetStatus(), isPublic);
  EXPECT_EQ(Note->GetLastChanged(), Tab->GetLastChanged());
}

// An RTF document written by a word processor passes through storing and loading byte for
// byte: its web link untouched, its item link stored by id and given back as it was written.
TEST_P(NoteTabTest, ADocumentFromAWordProcessorPassesThroughUnchanged)
{
  const QString Office = QStandardPaths::findExecutable("soffice");
  // A missing converter fails the test instead of skipping it.
  ASSERT_FALSE(Office.isEmpty()) << "soffice is missing: scripts/install-deps installs it";
  TempDir Dir;
  // The local name hides the method, hence the call through this.
  const QString Own = this->Own("/passwords/42");
  const struct
  {
    const char* Name;
    QString Target;
  } Pages[] = {{"web", "https://example.com/a?b=1"}, {"item", Own}};
  // The profile lies in the temporary folder, so the run neither uses nor changes the user's own
  // office settings. One run converts both pages, whose file names are added below.
  QStringList Arguments{"--headless",
                        "--norestore",
                        "-env:UserInstallation=file://" + Dir.Path() + "/profile",
                        "--infilter=HTML (StarWriter)",
                        "--convert-to",
                        "rtf:Rich Text Format",
                        "--outdir",
                        Dir.Path()};
  for (const auto& Page : Pages)
  {
    QFile HTML(Dir.Path() + "/" + Page.Name + ".html");
    ASSERT_TRUE(HTML.open(QIODevice::WriteOnly));
    HTML.write(("<html><body><p>See <a href=\"" + Page.Target + "\">the site</a> now.</p></body></html>").toUtf8());
    Arguments << HTML.fileName();
  }
  QProcess Convert;
  Convert.start(Office, Arguments);
  // Waits up to two minutes. This shows only that the program ended; a failed conversion comes to
  // light when the RTF file cannot be opened, and its error output is printed there.
  ASSERT_TRUE(Convert.waitForFinished(120000)) << Convert.errorString().toStdString();

  for (const auto& Page : Pages)
  {
    SCOPED_TRACE(Page.Name);
    QFile File(Dir.Path() + "/" + Page.Name + ".rtf");
    ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Convert.readAllStandardError().toStdString();
    const QByteArray RTF = File.readAll();
    // Makes sure the converter really wrote the link in the expected form; otherwise an unchanged
    // document would prove nothing about links.
    ASSERT_TRUE(RTF.contains("HYPERLINK \"" + Page.Target.toUtf8() + "\"")) << RTF.constData();

    TNoteList Notes(DB());
    TNote* Note = AddStoredNote(Notes);
    const TNoteTab* Tab = AddTab(Note, RTF);
    // For the item page this shows the URL was replaced by an id; the web page has no such URL to
    // begin with.
    EXPECT_EQ(StoredRTF(Tab->GetidItem()).contains("zelk://"), false);
    TNoteList Loaded(DB());
    EXPECT_EQ(Reload(Loaded, Note)->GetFormatedText().data(), RTF);
  }
}

INSTANTIATE_TEST_SUITE_P(Vaults, NoteTabTest, BothVaultKinds(), VaultKindName);
}
