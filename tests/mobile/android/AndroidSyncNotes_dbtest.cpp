/*
 * Tests the exchange of note trees, notes and note sheets between the vault and a scripted phone.
 * A test fills Trees, Notes and Sheets with the phone's contents, and Exchange runs one connection
 * in which Page answers the desktop from them. The test then reads the vault through LocalNotes,
 * the pair records through Records and the sent batches through Sent. Moving Clock and setting
 * Changed and SheetChanged places the edits of both sides in time, which decides what counts as
 * changed and which change is later. Sheets pass through the converter set in NoteSheets, shared
 * state that SetUp installs and TearDown clears.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/text/Base64.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/android/NoteSheetConverter.h"
#include "mobile/android/RichSheetConverter.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/TreeInfo.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"
#include "android/ProvingPage.h"
#include "phone/ScriptedAndroid.h"
#include "android/SilentAnnouncer.h"
#include "phone/ScriptedPhone.h"
#include "sync/threads/SynchrThread.h"

using namespace ZelkTest;

// The notes of an Android phone: its note trees whole, then its notes and sheets in two phases,
// the sheets' formatted text through a converter that carries the plain text only.
namespace
{
const QString PhoneUUID = QStringLiteral("ANDROID-NOTES");
constexpr int ClientID = 89;
const QString Master = QStringLiteral("phone-pass");

// Carries the plain text only, and keeps the HTML it was given.
class TPlainConverter : public INoteSheetConverter
{
public:
  // The HTML is recorded and otherwise ignored; the RTF is built from the plain text. A sheet with
  // the text Basil gives {\rtf1 Basil}, whatever its HTML says.
  QByteArray SheetToRTF(const QString& Html, const TAnSNoteSheet& Sheet) override
  {
    Received << Html;
    return "{\\rtf1 " + Sheet.PlainText().toUtf8() + "}";
  }
  // Ignores the RTF and sends the plain text as one paragraph, escaped so that an ampersand or an
  // angle bracket in it cannot break the HTML.
  QString RTFToSheet(const QByteArray&, TAnSNoteSheet& Sheet) override
  {
    return "<p>" + Sheet.PlainText().toHtmlEscaped() + "</p>";
  }
  // One entry for each call of SheetToRTF, in order. It shows what the sync made of the phone's
  // HTML before converting it.
  QStringList Received;
};

// A parent of 0 marks a top note, for which Page leaves out the parentId element.
struct TPhoneNote
{
  qint64 ID;
  QString Title;
  qint64 Parent = 0;
  qint64 Tree = 0;
};

// Note is the id of the note the sheet hangs under. Page lists the sheet inside that note in the
// first phase and sends its text by the sheet's own id in the second.
struct TPhoneSheet
{
  qint64 ID;
  qint64 Note;
  QString Title;
  QString Text;
  QByteArray Html = QByteArray();
};

class AndroidSyncNotesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stAndroid);
    Profile->SetName("Android");
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, PhoneUUID);
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profile->FParams.SetValue("SyncAttachm", "0");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);
    // A pointer to a member of this fixture is handed over, so TearDown has to take it out before
    // the fixture is destroyed.
    NoteSheets::SetConverter(&Converter);
  }

  void TearDown() override
  {
    NoteSheets::SetConverter(nullptr);
    // The review test's handler refers to local variables of that test, so it must not stay
    // installed for the next one.
    TSynchrThread::SetSynchrItemsHandler(nullptr);
  }

  // Serves both phases. A request that names neither notes nor sheets gets the listing: the trees
  // in full, the notes and, inside them, their sheets by title and change time. Any other request
  // gets the notes and sheets it asks for, the sheets with their text in a list of their own.
  QString Page(const QString& request) const
  {
    const bool infoOnly = !request.contains("<notes>") && !request.contains("<sheets>");
    // Collects the asked ids from elements that hold nothing but an id. The tag is matched up to
    // its end, so note does not match notes.
    auto ids = [&request](const QString& element) {
      QStringList found;
      const QRegularExpression re("<" + element + ">\\s*<id>(-?\\d+)</id>\\s*</" + element + ">");
      for (auto it = re.globalMatch(request); it.hasNext();)
        found << it.next().captured(1);
      return found;
    };
    const QStringList noteIDs = ids("note"), sheetIDs = ids("sheet");
    const QString changed = Changed.toUTC().toString("yyyy-MM-dd hh:mm:ss");
    // Sheets share the notes' change time until a test gives them one of their own. Both go out in
    // UTC, so 11:00 in Berlin is sent as 10:00:00.
    const QString sheetChanged = (SheetChanged.isValid() ? SheetChanged : Changed).toUTC().toString("yyyy-MM-dd hh:mm:ss");
    QString text = "<command><type>14</type><id>0</id>";
    if (infoOnly)
    {
      text += "<noteTrees>";
      for (const auto& [id, title] : Trees)
        text += QStringLiteral("<noteTree><id>%1</id><title>%2</title><updated>%3</updated></noteTree>")
                  .arg(id)
                  .arg(title, changed);
      text += "</noteTrees>";
    }
    text += "<notes>";
    for (const TPhoneNote& note : Notes)
    {
      if (!infoOnly && !noteIDs.contains(QString::number(note.ID)))
        continue;
      text += QStringLiteral("<note><id>%1</id><updated>%2</updated><title>%3</title><treeId>%4</treeId>")
                .arg(note.ID)
                .arg(changed, note.Title)
                .arg(note.Tree);
      if (note.Parent != 0)
        text += QStringLiteral("<parentId>%1</parentId>").arg(note.Parent);
      // The listing has to name the sheets, as the desktop learns from it what there is to ask
      // for. In the second phase they are named again just for a phone with SheetsInFullNotes.
      if (infoOnly || SheetsInFullNotes)
        for (const TPhoneSheet& sheet : Sheets)
          if (sheet.Note == note.ID)
            text += QStringLiteral("<sheet><id>%1</id><title>%2</title><updated>%3</updated></sheet>")
                      .arg(sheet.ID)
                      .arg(sheet.Title, sheetChanged);
      text += "</note>";
    }
    text += "</notes>";
    if (!infoOnly)
    {
      text += "<sheets>";
      // Sheets are picked by their own id, whichever note they belong to. The HTML travels as
      // Base64 in codedText, beside the plain text.
      for (const TPhoneSheet& sheet : Sheets)
        if (sheetIDs.contains(QString::number(sheet.ID)))
          text += QStringLiteral("<sheet><id>%1</id><title>%2</title><plainText>%3</plainText><codedText>%4</codedText>"
                                 "<updated>%5</updated></sheet>")
                    .arg(sheet.ID)
                    .arg(sheet.Title, sheet.Text, Base64Encode(sheet.Html), sheetChanged);
      text += "</sheets>";
    }
    return text + "</command>";
  }

  // One connection exchanging the notes; the batches the desktop sent.
  QStringList Exchange(bool leaveDuringBatch = false)
  {
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    sync.SetKinds(ItemTypeBit(itNote));
    sync.OnLog = [this](const QString& line) { Log << line; };
    TScriptedPhone phone;
    QStringList batches;
    phone.OnMessage = [&](const QString& message) {
      // The phone proves its master password before any kind.
      if (ElementTexts(message, "type").value(0) == "12")
        phone.Send(AndroidPhone::ProvingPage(Master));
      else if (message.contains("<type>15</type>"))
        phone.Send(Page(message));
      else if (message.contains("<type>16</type>"))
      {
        // Recorded before the phone leaves, so a batch that was cut off is still returned. With
        // leaveDuringBatch the phone goes at the first batch, and its changes stay unanswered.
        batches << message;
        if (leaveDuringBatch)
          phone.Disconnect();
        else
          phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 16));
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    phone.Send(AndroidPhone::DeviceInfo(PhoneUUID, ClientID, Clock.CurrentDateTime().toUTC()));
    // A lost connection ends the wait early. The closing control message is then looked for once
    // more, so a run cut short leaves Done false.
    Done = WaitUntil([&] { return phone.Received().contains(TCommandMessage::ControlText(4, 2)) || !phone.Connected(); },
                     10000) &&
           phone.Received().contains(TCommandMessage::ControlText(4, 2));
    phone.Settle(50);
    return batches;
  }

  // Trees, notes and tabs have separate kinds of records, so a test can tell which of them a run
  // paired.
  int Records(int kind)
  {
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDevice=%1 and idDatabase=%2")
        .arg(ClientID)
        .arg(kind));
  }

  // The vault's notes by title, with their tabs.
  std::map<QString, TNote*> LocalNotes(TNoteList& notes)
  {
    // The caller owns the list because the map's pointers lead into it: the list has to live as
    // long as the map is used. Of two notes with the same title the map keeps the later one, so
    // duplicates do not show here.
    notes.LoadAccount(1);
    notes.LoadTabs(true, 0);
    std::map<QString, TNote*> byTitle;
    for (int i = 0; i < notes.Count(); ++i)
      byTitle[notes.Items(i)->FSubject] = notes.Items(i);
    return byTitle;
  }

  // An element of the batches holding the text.
  static QString Sent(const QStringList& batches, const QString& element, const QString& text)
  {
    // Gives the first matching element in the order sent, or an empty string when there is none,
    // which the tests use to show that nothing went out. The match stops at the nearest closing
    // tag, so neighbouring elements are not taken together, and it may run over line breaks.
    for (const QString& batch : batches)
    {
      const QRegularExpression re("<" + element + ">.*?</" + element + ">",
                                  QRegularExpression::DotMatchesEverythingOption);
      for (auto it = re.globalMatch(batch); it.hasNext();)
      {
        const QString found = it.next().captured(0);
        if (found.contains(text))
          return found;
      }
    }
    return QString();
  }

  // The zone is built before the clock, so that noon is Berlin time, and the vault before the
  // Profiles list that works on its database. Destruction runs the other way round.
  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  // Before any server starts: no announcement leaves the machine.
  TSilentAnnouncer Announcer;
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  TThreadParam* Profile = nullptr;
  TPlainConverter Converter;
  // The phone's notes all stand in its one tree.
  std::vector<std::pair<qint64, QString>> Trees{{70, "Notebook"}};
  std::vector<TPhoneNote> Notes;
  std::vector<TPhoneSheet> Sheets;
  // An hour before the test clock, so the phone's contents are older than the first run. A test
  // has to raise it to report a later change.
  QDateTime Changed = QDateTime(QDate(2024, 3, 5), QTime(11, 0, 0));
  // The sheets' change time when it differs from the notes'.
  QDateTime SheetChanged;
  QStringList Log;
  bool Done = false;
  // The phone lists a note's sheets in its full data too, as some phones do.
  bool SheetsInFullNotes = false;
};

// The phone lists Sauces under Italian under Cooking, child before parent. Stored in that order, a
// note would find no vault id for its parent yet, so the run has to take the parents first. The
// links are then checked by the vault's own ids.
TEST_F(AndroidSyncNotesTest, APhoneTreeOfNotesArrivesParentsFirstWithItsSheets)
{
  Trees = {{70, "Recipes"}};
  // The deepest note comes first.
  Notes = {{3, "Sauces", 2, 70}, {2, "Italian", 1, 70}, {1, "Cooking", 0, 70}};
  Sheets = {{31, 3, "Pesto", "Basil, pine nuts", "<p>Basil</p>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  TNoteList notes(Vault.DB());
  const auto local = LocalNotes(notes);
  // The counts are checked first, as at() throws for a title that did not arrive.
  ASSERT_EQ(local.count("Sauces"), 1) << Log.join("\n").toStdString();
  ASSERT_EQ(local.count("Italian"), 1);
  ASSERT_EQ(local.count("Cooking"), 1);
  EXPECT_EQ(local.at("Sauces")->GetidParent(), local.at("Italian")->FidItem);
  EXPECT_EQ(local.at("Italian")->GetidParent(), local.at("Cooking")->FidItem);
  EXPECT_EQ(local.at("Cooking")->GetidParent(), 0);

  TNoteTreeInfoList trees(Vault.DB());
  trees.LoadAccount(1);
  // Stays 0 if no tree of that name came over.
  int64_t recipes = 0;
  for (int i = 0; i < trees.Count(); ++i)
    if (trees.Items(i)->GetName() == "Recipes")
      recipes = trees.Items(i)->FidItem;
  ASSERT_NE(recipes, 0);
  EXPECT_EQ(local.at("Sauces")->GetidTree(), recipes);

  TNoteTabList& tabs = local.at("Sauces")->GetTabs();
  ASSERT_EQ(tabs.Count(), 1);
  EXPECT_EQ(tabs.Items(0)->FSubject, "Pesto");
  EXPECT_EQ(tabs.Items(0)->GetText(), "Basil, pine nuts");
  // The text inside the RTF shows that the installed converter made it: the sheet's HTML holds the
  // word Basil alone.
  EXPECT_EQ(tabs.Items(0)->GetFormatedText().data(), "{\\rtf1 Basil, pine nuts}");
  EXPECT_EQ(Records(TAndroidSync::NoteTreesKind), 1);
  EXPECT_EQ(Records(TAndroidSync::NotesKind), 3);
  EXPECT_EQ(Records(TAndroidSync::NoteTabsKind), 1);

  // A second run finds everything paired and changes nothing.
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  EXPECT_TRUE(Sent(batches, "note", "<title>").isEmpty());
  EXPECT_EQ(Records(TAndroidSync::NotesKind), 3);
}

TEST_F(AndroidSyncNotesTest, ALocalChildNoteReachesThePhoneWithItsParentsPhoneID)
{
  TNoteList notes(Vault.DB());
  TNote* parent = notes.AddNew();
  parent->SetTitle("Trip");
  TNote* child = notes.AddNew();
  child->SetTitle("Packing");
  // The parent's id is there as soon as AddNew returns, before anything is stored, so the child
  // can refer to it within the same list.
  child->SetidParent(parent->FidItem);
  TNoteTab* tab = child->GetTabs().AddNew();
  tab->SetSubject("List");
  tab->SetText("Boots");
  notes.Store(false);

  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  const QString sentParent = Sent(batches, "note", "<title>Trip</title>");
  const QString sentChild = Sent(batches, "note", "<title>Packing</title>");
  ASSERT_FALSE(sentParent.isEmpty());
  ASSERT_FALSE(sentChild.isEmpty());
  // The phone learns the parent by the id in the parent's own element, so the child has to repeat
  // exactly that id. mid(0, 1) takes the first id, the note's own, and leaves out ids of elements
  // nested in it.
  EXPECT_EQ(ElementTexts(sentChild, "parentId"), ElementTexts(sentParent, "id").mid(0, 1));
  const QString sheet = Sent(batches, "sheet", "<title>List</title>");
  ASSERT_FALSE(sheet.isEmpty());
  // The sheet points to its note in the same way, through noteID.
  EXPECT_EQ(ElementTexts(sheet, "noteID"), ElementTexts(sentChild, "id").mid(0, 1));
  EXPECT_EQ(Records(TAndroidSync::NotesKind), 2);
  EXPECT_EQ(Records(TAndroidSync::NoteTabsKind), 1);
}

// The phone leaves while the notes go to it: nothing of the run stays, and the next run pairs
// each note once.
TEST_F(AndroidSyncNotesTest, ALeaveDuringTheBatchKeepsNoRecordAndTheNextRunPairsOnce)
{
  Notes = {{1, "Cooking", 0, 70}};
  Sheets = {{11, 1, "Pesto", "Basil"}};
  {
    TNoteList notes(Vault.DB());
    TNote* trip = notes.AddNew();
    trip->SetTitle("Trip");
    notes.Store(false);
  }
  // Trip exists on the desktop alone, so there is something to send and a batch for the phone to
  // leave in.
  Exchange(true);
  EXPECT_FALSE(Done);
  // The three kinds are checked together: a tree or a tab left paired would lead the next run to a
  // row that was rolled back.
  for (int kind : {TAndroidSync::NoteTreesKind, TAndroidSync::NotesKind, TAndroidSync::NoteTabsKind})
    EXPECT_EQ(Records(kind), 0) << kind;
  {
    TNoteList notes(Vault.DB());
    EXPECT_EQ(LocalNotes(notes).count("Cooking"), 0) << "the run's new notes are rolled back";
  }

  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  TNoteList notes(Vault.DB());
  notes.LoadAccount(1);
  // The titles go into a list here, since the map of LocalNotes would hide a second Cooking.
  QStringList titles;
  for (int i = 0; i < notes.Count(); ++i)
    titles << notes.Items(i)->FSubject;
  titles.sort();
  EXPECT_EQ(titles, QStringList({"Cooking", "Trip"}));
  EXPECT_EQ(Records(TAndroidSync::NotesKind), 2);
  EXPECT_EQ(Records(TAndroidSync::NoteTabsKind), 1);
}

// A note the phone changed comes whole with its sheets listed anew; the desktop's change of a
// paired tab of it still goes to the phone.
TEST_F(AndroidSyncNotesTest, ATabChangeReachesThePhoneWhenItsNoteComesWholeWithItsSheets)
{
  SheetsInFullNotes = true;
  Notes = {{1, "Cooking", 0, 70}};
  Sheets = {{11, 1, "Pesto", "Basil"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // The desk's edit falls at 12:01 and the phone's at 12:02, both after the pairing run at noon.
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  {
    TNoteList notes(Vault.DB());
    auto local = LocalNotes(notes);
    ASSERT_EQ(local.count("Cooking"), 1);
    local.at("Cooking")->GetTabs().Items(0)->SetText("Basil from the desk");
    notes.Store(false);
  }
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  // Only the note changed on the phone; its sheet keeps the time of the first run.
  const QDateTime first = Changed;
  Changed = Clock.CurrentDateTime();
  Notes[0].Title = "Cooking (phone)";
  // Without this Page would date the sheet like the note. With the sheet kept at 11:00, the desk's
  // text from 12:01 is the one change to it, and there is no conflict to settle.
  SheetChanged = first;
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  EXPECT_FALSE(Sent(batches, "sheet", "Basil from the desk").isEmpty()) << batches.join("\n").toStdString();
  TNoteList notes(Vault.DB());
  // The note goes the other way in the same run: its new title comes from the phone.
  EXPECT_EQ(LocalNotes(notes).count("Cooking (phone)"), 1);
}

// The editor's run of blanks for a tab stop becomes one tab; a shorter run stays.
TEST_F(AndroidSyncNotesTest, TheSheetsTabRunBecomesOneTabCharacter)
{
  Notes = {{1, "Table", 0, 70}};
  // Between a and b stand four pairs of a blank and a non-breaking space, eight characters, which
  // become the tab. Between b and c there are three, and they stay as they came.
  Sheets = {{11, 1, "Columns", "a b", "a &nbsp; &nbsp; &nbsp; &nbsp;b &nbsp; c"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // The converter is given the HTML with the tab already in it, so the replacement is the work of
  // the sync and not of a converter.
  ASSERT_EQ(Converter.Received.size(), 1);
  EXPECT_EQ(Converter.Received[0], "a\tb &nbsp; c");
}

// Takes out the converter that SetUp installed. The run still ends normally; it leaves a line in
// the log and skips the notes, so no batch goes out and neither a note nor a pair is stored.
TEST_F(AndroidSyncNotesTest, WithoutAConverterTheNotesAreLeftAsTheyAre)
{
  NoteSheets::SetConverter(nullptr);
  Notes = {{1, "Cooking", 0, 70}};
  Sheets = {{11, 1, "Pesto", "Basil"}};
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  EXPECT_TRUE(Log.contains("Notes skipped: no converter of note sheets"));
  EXPECT_TRUE(batches.isEmpty());
  TNoteList notes(Vault.DB());
  EXPECT_EQ(LocalNotes(notes).count("Cooking"), 0);
  EXPECT_EQ(Records(TAndroidSync::NotesKind), 0);
}

// After a first run paired them, both sides change the note and its tab: the note takes the
// later change at once, the tab goes to the reviewer, whose choice is applied.
struct TReviewCase
{
  const char* Name;
  int32_t Choice;  // 0 the vault's, 1 the phone's, 2 neither
  // The tab's text in the vault after the run.
  const char* LocalText;
  // True for choice 0 alone, where the vault's text has to replace the phone's.
  bool SheetSent;
};

class AndroidSyncNotesReviewTest : public AndroidSyncNotesTest, public ::testing::WithParamInterface<TReviewCase>
{
};

// The pairing run is at 12:00, the desk's edit at 12:01 and the phone's at 12:02. For the note the
// later time wins, so it takes the phone's title. For the tab time does not decide: with choice 0
// the vault's older text wins.
TEST_P(AndroidSyncNotesReviewTest, BothSidesChangedTheNoteTakesTheLaterTheTabGoesToTheReview)
{
  Notes = {{1, "Cooking", 0, 70}};
  Sheets = {{11, 1, "Pesto", "Basil"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  {
    TNoteList notes(Vault.DB());
    auto local = LocalNotes(notes);
    ASSERT_EQ(local.count("Cooking"), 1);
    TNote& note = *local.at("Cooking");
    note.SetTitle("Cooking (desk)");
    ASSERT_EQ(note.GetTabs().Count(), 1);
    note.GetTabs().Items(0)->SetText("Basil from the desk");
    notes.Store(false);
  }
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  // SheetChanged is not set, so this dates the sheet's change as well, and the tab has changed on
  // both sides.
  Changed = Clock.CurrentDateTime();
  Notes[0].Title = "Cooking (phone)";
  Sheets[0].Text = "Basil from the phone";
  std::vector<QString> reviewed;
  // Plays the reviewer: it remembers what it was asked and puts the case's choice on each item.
  // With true returned, the run applies the choice and comes to its end.
  TSynchrThread::SetSynchrItemsHandler([&](std::vector<TSyncItems>& items, const QString&, const QString&) {
    for (TSyncItems& item : items)
    {
      reviewed.push_back(item.Title2);
      item.Direction = GetParam().Choice;
    }
    return true;
  });
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  // Two conflicts, but one question, as the note was settled by time. The path in it already bears
  // the title the note took from the phone.
  ASSERT_EQ(reviewed.size(), 1u);
  EXPECT_EQ(reviewed[0], "\\Cooking (phone)\\Pesto");
  TNoteList notes(Vault.DB());
  const auto local = LocalNotes(notes);
  ASSERT_EQ(local.count("Cooking (phone)"), 1) << "the phone's later change wins without a review";
  EXPECT_EQ(local.at("Cooking (phone)")->GetTabs().Items(0)->GetText(), GetParam().LocalText);
  // With Neither both sides keep their own text: the desk's stays in the vault and no sheet
  // carries it to the phone.
  EXPECT_EQ(Sent(batches, "sheet", "Basil from the desk").isEmpty(), !GetParam().SheetSent);
}

// The case name becomes the end of the test's name, where GoogleTest accepts letters, digits and
// underscores, so it must hold no blanks.
INSTANTIATE_TEST_SUITE_P(Cases, AndroidSyncNotesReviewTest,
                         ::testing::Values(TReviewCase{"Neither", 2, "Basil from the desk", false},
                                           TReviewCase{"ThePhones", 1, "Basil from the phone", false},
                                           TReviewCase{"TheVaults", 0, "Basil from the desk", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A note deleted on the desktop without deleting on the phone is paired with nothing; a new
// sheet of it is left alone, run after run, as other orphans are, instead of failing each run.
TEST_F(AndroidSyncNotesTest, ANewSheetOfAnUnpairedNoteIsSkipped)
{
  Profile->FDeleteItems = false;
  Notes = {{1, "Cooking", 0, 70}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  {
    TNoteList notes(Vault.DB());
    auto local = LocalNotes(notes);
    ASSERT_EQ(local.count("Cooking"), 1);
    // With deletion off the phone keeps its note 1, while the vault no longer has a partner for
    // it.
    notes.DeleteItem(local.at("Cooking"), true, nullptr, false);
  }
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  Sheets = {{12, 1, "Orphan", "x"}};
  // A skipped sheet gets no record, so the second run meets it as new once more and has to come to
  // the same result.
  for (int run = 0; run < 2; ++run)
  {
    Log.clear();
    Exchange();
    ASSERT_TRUE(Done) << "run " << run << ": " << Log.join("\n").toStdString();
    EXPECT_EQ(Records(TAndroidSync::NoteTabsKind), 0);
    // The log is searched for a whole line, so wording and id have to match exactly; it was
    // cleared before the run, so the line belongs to this one.
    EXPECT_TRUE(Log.contains("Skipped, no partner of its parent: 12")) << Log.join("\n").toStdString();
  }
}

// A paired tab whose formatted text is beyond the size bound is not loaded: it counts as present
// and unchanged, so the phone's sheet is neither deleted nor fetched.
TEST_F(AndroidSyncNotesTest, APairedTabTooLargeToLoadIsLeftAsItIs)
{
  Notes = {{1, "Scans", 0, 70}};
  Sheets = {{11, 1, "Big", "x"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  {
    TNoteList notes(Vault.DB());
    auto local = LocalNotes(notes);
    ASSERT_EQ(local.count("Scans"), 1);
    TNoteTab& tab = *local.at("Scans")->GetTabs().Items(0);
    // A kilobyte over the bound, so the tab counts as too large whatever else is stored with it.
    QByteArray large(TAndroidSync::MaxTabSize + 1024, '\0');
    quint32 seed = 7;
    // Fills the buffer with pseudo-random bytes, which hardly compress. The arithmetic wraps at 32
    // bits and the top byte is taken: the seed 7 gives 1025555898 first, and shifted by 24 bits
    // that is 61. The fixed seed makes the same bytes in every run.
    for (char& c : large)
      c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    // A new text empties the formatted one: the text first.
    tab.SetText("y");
    tab.GetFormatedText().buffer() = large;
    notes.Store(false);
  }
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  EXPECT_TRUE(Sent(batches, "sheet", "<id>11</id>").isEmpty()) << batches.join("\n").toStdString();
  // One tab is over the bound, so one line is expected; filter finds the words anywhere in a line.
  EXPECT_TRUE(Log.filter("Tab too large").size() == 1) << Log.join("\n").toStdString();
  // The pair stays. Without it the next run would take the phone's sheet 11 for a new one.
  EXPECT_EQ(Records(TAndroidSync::NoteTabsKind), 1);
}
}  // namespace

namespace
{
// The converter the program installs: a sheet's formats reach the tab's RTF, and the tab's
// formats go back to the phone as HTML.
TEST_F(AndroidSyncNotesTest, WithTheProgramsConverterFormatsTravelBothWays)
{
  // Takes the place of the plain converter from SetUp for this test. It is a local object, so it
  // has to be alive during both runs below.
  TRichSheetConverter Program(TRichSheetConverter::RTFCodec());
  NoteSheets::SetConverter(&Program);
  Notes = {{1, "Cooking", 0, 70}};
  // The plain text has a single blank before the last word, where the HTML has the run of eight
  // that stands for a tab. The tab expected below therefore shows that the RTF was made from the
  // HTML and not from the plain text.
  Sheets = {{11, 1, "Pesto", "Basil fresh site",
             "<p>Basil <b>fresh</b> &nbsp; &nbsp; &nbsp; &nbsp;<a href=\"https://x.org/pesto\">site</a></p>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  {
    TNoteList notes(Vault.DB());
    auto local = LocalNotes(notes);
    ASSERT_EQ(local.count("Cooking"), 1);
    TNoteTab* tab = local.at("Cooking")->GetTabs().Items(0);
    TRichDocument document;
    ASSERT_TRUE(RTFToDocument(tab->GetFormatedText().data(), document)) << tab->GetFormatedText().data().constData();
    EXPECT_EQ(document.toPlainText(), "Basil fresh\tsite");
    QStringList runs;
    // Walks the first block by fragments, stretches of text with one format, and writes the format
    // behind the text, as in fresh=bold. Looking for whole entries also checks that the format
    // covers that word and no more.
    for (auto it = document.begin().begin(); !it.atEnd(); ++it)
    {
      const QTextCharFormat format = it.fragment().charFormat();
      runs << it.fragment().text() + (format.fontWeight() > QFont::Normal ? "=bold" : "") +
                (format.isAnchor() ? "=" + format.anchorHref() : "");
    }
    EXPECT_TRUE(runs.contains("fresh=bold")) << runs.join('|').toStdString();
    EXPECT_TRUE(runs.contains("site=https://x.org/pesto")) << runs.join('|').toStdString();

    Clock.Set(Clock.CurrentDateTime().addSecs(60));
    tab->SetText("Basil dried");
    // The phone's sheet had no italics, so finding them in the HTML that goes back shows that it
    // was made from this RTF.
    tab->GetFormatedText().buffer() = "{\\rtf1\\ansi Basil {\\i dried}\\par}";
    tab->Store(false);
  }
  // The phone's times stay at 11:00, so the desk's edit from 12:01 is the one change and the sheet
  // goes out without a review.
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  const QString sheet = Sent(batches, "sheet", "<title>Pesto</title>");
  ASSERT_FALSE(sheet.isEmpty()) << batches.join("\n").toStdString();
  // codedText holds the HTML as Base64 of UTF-8 and is decoded before the search.
  const QString html =
    QString::fromUtf8(QByteArray::fromBase64(ElementTexts(sheet, "codedText").value(0).toLatin1()));
  // Other styles may stand before or after the italic one in the same attribute, but the styled
  // stretch has to hold the one word alone.
  EXPECT_TRUE(html.contains(QRegularExpression("<span style=\"[^\"]*font-style:italic;[^\"]*\">dried</span>")))
    << html.toStdString();
}
}
