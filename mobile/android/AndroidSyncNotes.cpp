/*
 * Drives the note synchronisation by the phone's answers: StartNotes asks for the information, and
 * OnNotesReceived is entered once for each answer, with FNotesStep telling where to go on. The
 * trees are merged first, then phase one of the notes, phase one of the sheets, and phase two of
 * both before the send. A step with nothing to fetch falls through to the next in the same call.
 * The order matters because each level finds its owner through the records of the one before:
 * notes through FTreeSyncInfo, sheets through FNoteSyncInfo. Cancelling or an exception ends in
 * Rollback.
 */
#include "AndroidSync.h"

#include <unordered_map>
#include "AndroidSyncLog.h"
#include "AndroidSyncRecords.h"
#include "AnSOnePhaseMerge.h"

#include <algorithm>
#include <set>

#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "mobile/protocol/WireItem.h"
#include "mobile/android/NoteSheetConverter.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/TreeInfo.h"
#include "sync/threads/SynchrThread.h"

// The notes of the Android engine: the phone's note trees whole in one pass, then its notes and
// their sheets in two phases with one fetch for both. Notes changed on both sides take the
// later change; tabs changed on both sides go to the review.
namespace
{
using AndroidSyncRecords::LocalOf;
using AndroidSyncRecords::PhoneOf;
constexpr int NotesStatusText = /*lang*/ 1031;
// The information, the notes and sheets needed whole, the send.
constexpr int NotesSteps = 3;
// From this protocol version the phone keeps the notes' order.
constexpr int32_t NoteIndexVersion = 10;
// The phone's editor writes a tab stop as this run of blanks.
const QByteArray SheetTab = " &nbsp; &nbsp; &nbsp; &nbsp;";

// The path of a phone note's parents, "\" for a root note, empty when a parent is missing.
QString GetAnSNotePath(const TAnSNote& Note)
{
  if (Note.ParentID() == 0)
    return QStringLiteral("\\");
  const TAnSNote* parent = Note.GetParent();
  if (!parent)
    return QString();
  // Builds the path from the root down: for a note under B, itself under the root note A, the
  // calls give "\", then "\A\", then "\A\B\". If a parent is missing further up, the path starts
  // with the topmost title found, without the leading backslash.
  return GetAnSNotePath(*parent) + parent->Title() + QStringLiteral("\\");
}
}

void TAndroidSync::StartNotes()
{
  EndPhases(itNote);
  TPhoneSyncStatus::StartKind(GetLangStr(NotesStatusText), NotesSteps);
  // Only asks; the work starts in OnNotesReceived when the answer is here.
  FAndroidServer->GetNotesInfo();
}

// Has to be finished before the notes are compared, as their copying and their test for equality
// look up tree pairs in FTreeSyncInfo.
bool TAndroidSync::AutoSyncNoteTree()
{
  TAndroidServerExt& server = *FAndroidServer;
  TNoteTreeInfoList& trees = *FNoteTrees;
  TSyncInfoList& records = *FTreeSyncInfo;
  Log(QStringLiteral("Sync NoteTrees"));
  trees.LoadAccount(1);
  records.Load(server.ClientID(), NoteTreesKind);
  std::vector<TAnSNoteTree*> phones;
  for (int i = 0; i < server.NoteTreesCount(); ++i)
    phones.push_back(server.GetNoteTree(i));
  Log(QStringLiteral("NoteTreesCount=%1").arg(trees.Count()));
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  Log(QStringLiteral("AnSNoteTreesCount=%1").arg(phones.size()));
  std::vector<TTreeInfo*> locals;
  for (int i = 0; i < trees.Count(); ++i)
    locals.push_back(trees.Items(i));
  TAnSOnePhaseMerge<TTreeInfo, TAnSNoteTree> merge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.LocalDeleteLog = QStringLiteral("Lists.DeleteItem ");
  merge.PhoneDeleteLog = QStringLiteral("AnSNoteTree.Delete ");
  merge.FindLocal = [&trees](int64_t id) { return static_cast<TTreeInfo*>(trees.FindItem(id)); };
  merge.AddLocal = [&trees] {
    TTreeInfo* tree = trees.AddNew();
    // The list was loaded for account 1, so a tree added by the merge gets the same account.
    tree->SetidAccount(1);
    return tree;
  };
  merge.DeleteLocal = [&trees](TTreeInfo& tree) { trees.MoveToTrash(&tree, true); };
  merge.NewPhone = [&server] {
    TAnSNoteTree* phone = server.NewNoteTree();
    // Stored at once, because CopyToPhone returns without storing when title and index already
    // agree with those of the new tree.
    phone->Store(true);
    return phone;
  };
  merge.CopyToLocal = [](const TAnSNoteTree& phone, TTreeInfo& tree) {
    // A read-only tree keeps its name and index, but nothing here keeps it from being paired.
    if (tree.GetReadOnly())
      return;
    tree.SetName(phone.Title());
    tree.SetIndex(phone.Index());
  };
  merge.CopyToPhone = [](TTreeInfo& tree, TAnSNoteTree& phone) {
    if (phone.Title() == tree.GetName() && phone.Index() == tree.FIndex)
      return;
    phone.SetTitle(tree.GetName());
    phone.SetIndex(tree.FIndex);
    phone.Store(true);
  };
  // The name alone decides; a different index does not prevent a pair.
  merge.IsEqual = [](const TAnSNoteTree& phone, TTreeInfo& tree) { return tree.GetName() == phone.Title(); };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Cancelled = [this] { return Cancelled(); };
  if (!merge.Run(locals, phones, records))
    return false;
  Log(QStringLiteral("NoteTreeStore"));
  trees.Store(true);
  Log(QStringLiteral("Sync NoteTrees OK"));
  return true;
}

void TAndroidSync::CopyNoteToLocal(const TAnSNote& Phone, TNote& Note)
{
  // Leaves before anything is taken over, the attachments included.
  if (Note.GetReadOnly())
    return;
  // LocalOf gives 0 for a tree without a pair. The note then stays in the tree it has, and only a
  // note without any tree goes to the default one.
  if (const int64_t tree = LocalOf(*FTreeSyncInfo, Phone.TreeID()))
    Note.SetidTree(static_cast<int32_t>(tree));
  else if (Note.GetidTree() == 0)
    Note.SetidTree(FNotes->GetDefaultidTree());
  // Parents come first: a new parent of the same pass is paired by now.
  Note.SetidParent(LocalOf(*FNoteSyncInfo, Phone.ParentID()));
  Note.SetTitle(Phone.Title());
  Note.SetExpanded(Phone.Expanded());
  Note.SetTags(Phone.Tags());
  // With protocol version 9 the local index stays as it is; from 10 on the phone's index replaces
  // it.
  if (FAndroidServer->SyncVersion() >= NoteIndexVersion)
    Note.SetIndex(Phone.Index());
  CopyAttachmentsToLocal(Phone, Note.FidItem);
}

void TAndroidSync::CopyNoteToPhone(TNote& Note, TAnSNote& Phone)
{
  // Without a pair for the local tree the phone note keeps the tree id it already has.
  if (const int64_t tree = PhoneOf(*FTreeSyncInfo, Note.GetidTree()))
    Phone.SetTreeID(tree);
  // The local parent: the handler puts the parent's phone id in before sending.
  Phone.SetParentID(Note.GetidParent());
  Phone.SetTitle(Note.FSubject);
  Phone.SetExpanded(Note.GetExpanded());
  Phone.SetTags(Note.GetTags());
  Phone.SetIndex(Note.FIndex);
  CopyAttachmentsToPhone(Note.FidItem, Phone);
  Phone.Store(true);
}

// Sets up the merge that lives from phase one to phase two, across the phone's answers. The
// callbacks reach the lists through this at the time of the call, so FNotes and the records have
// to stay in place until phase two is done.
void TAndroidSync::MakeNoteMerge()
{
  TAndroidServerExt& server = *FAndroidServer;
  FNoteMerge = std::make_unique<TNoteMerge>();
  TNoteMerge& merge = *FNoteMerge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.ConflictReplace = FConflictReplace;
  merge.LaterChangeWins = true;
  merge.NewLocalsFromTheEnd = true;
  merge.FindLocal = [this](int64_t id) { return static_cast<TNote*>(FNotes->FindItem(id)); };
  merge.AddLocal = [this] { return FNotes->AddNew(); };
  merge.DeleteLocal = [this](TNote& note) { FNotes->MoveToTrash(&note, true); };
  merge.NewPhone = [&server] { return server.NewNote(); };
  merge.CopyToLocal = [this](const TAnSNote& phone, TNote& note) { CopyNoteToLocal(phone, note); };
  merge.CopyToPhone = [this](TNote& note, TAnSNote& phone) { CopyNoteToPhone(note, phone); };
  merge.IsEqual = [this](const TAnSNote& phone, TNote& note) {
    // The title is not enough: the trees must be paired with each other, and so must the parents.
    // A child can therefore be matched only after its parent.
    return note.FSubject == phone.Title() && FTreeSyncInfo->FindIDs(note.GetidTree(), phone.TreeID()) &&
           FNoteSyncInfo->FindIDs(note.GetidParent(), phone.ParentID());
  };
  merge.DescribeConflict = [](TAnSNote& phone, TSyncItems& conflict) { conflict.Title2 = phone.Title(); };
  // Parents before their children, whatever order the phone sent them in.
  merge.SortInfos = [](std::vector<std::unique_ptr<TNoteMerge::TInfo>>& infos) {
    // CopyNoteToLocal looks up the parent's pair. A child handled before its new parent would find
    // none and get parent 0.
    SortByChainLevel(
      infos, [](const auto& info) { return static_cast<const TAnSNote*>(info->AnSItem); },
      [](const TAnSNote* note) { return static_cast<const TAnSNote*>(note->GetParent()); });
  };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Log = [this](const QString& line) { Log(line); };
  merge.Cancelled = [this] { return Cancelled(); };
}

void TAndroidSync::CopyTabToLocal(const TAnSNoteSheet& Sheet, TNoteTab& Tab)
{
  // A tab moves only if the sheet's note has a local partner other than its present note; without
  // a partner it stays where it is.
  if (const int64_t note = LocalOf(*FNoteSyncInfo, Sheet.Note().ID()))
    if (Tab.GetidParent() != note)
      Tab.SetidParent(note);
  Tab.SetSubject(Sheet.Title());
  Tab.SetText(Sheet.PlainText());
  // The plain text above is set in any case; the formatted text is replaced only for a writable
  // tab and a sheet that has coded text.
  if (!Tab.GetReadOnly() && !Sheet.CodedText().isEmpty())
  {
    QByteArray html = Sheet.CodedText();
    // Works on a copy, so the sheet keeps its own text. The letter a, the run of blanks and the
    // letter b become a, one tab character and b before the conversion.
    html.replace(SheetTab, "\t");
    const QByteArray rtf = NoteSheets::Converter()->SheetToRTF(QString::fromUtf8(html), Sheet);
    TMemoryStream& stream = Tab.GetFormatedText();
    stream.buffer() = rtf;
    // The buffer was replaced as a whole, so the position goes back to the start for the next
    // reader.
    stream.seek(0);
  }
  // The tab's index is the position of the sheet within its note.
  Tab.SetIndex(Sheet.Note().IndexOfSheetWithID(Sheet.ID()));
}

// Brings the sheet into the right note first, then replaces its text, its formatting and at last
// its position. The sheet's index is looked up by id before each step, since a move changes it.
void TAndroidSync::CopyTabToPhone(TNoteTab& Tab, TAnSNoteSheet& Sheet)
{
  TAnSNote* note = &Sheet.Note();
  // The tab may have been moved to another note locally. The sheet follows only if that note has a
  // partner which the server knows; otherwise it stays in its present note.
  if (const int64_t partner = PhoneOf(*FNoteSyncInfo, Tab.GetidParent()); partner != 0 && partner != note->ID())
    if (TAnSNote* other = FAndroidServer->NoteWithID(partner))
    {
      // Sheet is used further on, so the move has to keep the object itself. From here on note
      // must be the new owner, or the lookups by id would search the old note.
      note->MoveSheetToNote(note->IndexOfSheetWithID(Sheet.ID()), *other, -1);
      note = other;
    }
  note->UpdateSheet(note->IndexOfSheetWithID(Sheet.ID()), Tab.FSubject, Tab.GetText());
  // The old formatting and images go first, so that a tab without formatted text leaves none of
  // them on the phone.
  Sheet.SetCodedText(QByteArray());
  Sheet.ClearImages();
  Tab.LoadFormatedText();
  const QByteArray rtf = Tab.GetFormatedText().data();
  if (!rtf.isEmpty())
    Sheet.SetCodedText(NoteSheets::Converter()->RTFToSheet(rtf, Sheet).toUtf8());
  // The formatted text is loaded for this copy only and dropped again, so it does not pile up in
  // memory over many tabs.
  Tab.GetFormatedText().buffer().clear();
  // A single sheet has no other position to take.
  if (note->SheetsCount() >= 2)
    note->MoveSheet(note->IndexOfSheetWithID(Sheet.ID()), Tab.FIndex);
  // An operation set earlier is kept; only a sheet without one gets it here.
  if (Sheet.Operation() == TAnSNoteSheet::OperationNone)
    Sheet.SetOperation(1);
}

// Unlike the note merge, this one does not set LaterChangeWins. It creates items through
// AddLocalFor and NewPhoneFor, which are given the other side's item, because a tab or sheet can
// only be made inside its note.
void TAndroidSync::MakeTabMerge()
{
  TAndroidServerExt& server = *FAndroidServer;
  FTabMerge = std::make_unique<TTabMerge>();
  TTabMerge& merge = *FTabMerge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.ConflictReplace = FConflictReplace;
  merge.FindLocal = [this](int64_t id) { return FNotes->FindTab(id); };
  // A sheet or tab whose note has no partner is left alone, as other orphans are.
  merge.AddLocalFor = [this](const TAnSNoteSheet& sheet) -> TNoteTab* {
    // LocalOf looks the note up in the records, so a note added by the note merge is found only
    // once its pair is there. If no note is found, null tells the merge that no tab was made.
    auto* note = static_cast<TNote*>(FNotes->FindItem(LocalOf(*FNoteSyncInfo, sheet.Note().ID())));
    return note ? note->GetTabs().AddNew() : nullptr;
  };
  merge.NewPhoneFor = [this, &server](TNoteTab& tab) -> TAnSNoteSheet* {
    TAnSNote* note = server.NoteWithID(PhoneOf(*FNoteSyncInfo, tab.GetidParent()));
    return note ? note->CreateSheet(tab.FIndex, tab.FSubject, tab.GetText()) : nullptr;
  };
  merge.DeleteLocal = [](TNoteTab& tab) { tab.GetTabList()->DeleteItem(&tab, true, nullptr, true); };
  merge.CopyToLocal = [this](const TAnSNoteSheet& sheet, TNoteTab& tab) { CopyTabToLocal(sheet, tab); };
  merge.CopyToPhone = [this](TNoteTab& tab, TAnSNoteSheet& sheet) { CopyTabToPhone(tab, sheet); };
  merge.IsEqual = [this](const TAnSNoteSheet& sheet, TNoteTab& tab) {
    // Equal titles count only within notes that are paired with each other, as different notes may
    // well have sheets of the same name.
    return tab.FSubject == sheet.Title() && FNoteSyncInfo->FindIDs(tab.GetidParent(), sheet.Note().ID());
  };
  merge.DescribeConflict = [](TAnSNoteSheet& sheet, TSyncItems& conflict) {
    // For the sheet List of the note Plan under the root note Work this gives "\Work\Plan\List".
    conflict.Title2 = GetAnSNotePath(sheet.Note()) + sheet.Note().Title() + QStringLiteral("\\") + sheet.Title();
    conflict.Text2 = sheet.Title() + QStringLiteral("\r\n") + sheet.PlainText();
  };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Log = [this](const QString& line) { Log(line); };
  merge.Cancelled = [this] { return Cancelled(); };
}

// Returns the ids of the notes that are needed whole, or an empty string if nothing has to be
// fetched. The caller decides by this whether to wait for an answer.
QString TAndroidSync::AutoSyncNotes1()
{
  TAndroidServerExt& server = *FAndroidServer;
  Log(QStringLiteral("NotesSync1"));
  FNotes->LoadAccount(1);
  FNoteSyncInfo->Load(server.ClientID(), NotesKind);
  Log(QStringLiteral("NotesCount=%1").arg(FNotes->Count()));
  Log(QStringLiteral("SyncInfoCount=%1").arg(FNoteSyncInfo->Count()));
  Log(QStringLiteral("AnSNotesCount=%1").arg(server.NotesCount()));
  // Parents before children, so that new ones go to the phone in that order.
  std::vector<TNote*> locals;
  for (int i = 0; i < FNotes->Count(); ++i)
    locals.push_back(FNotes->Items(i));
  // Each level taken once, never inside the sort's comparisons.
  std::unordered_map<const TNote*, int> levels;
  for (TNote* note : locals)
    levels.emplace(note, note->GetLevel());
  // Stable, so notes of one level keep their order in the list: a, b, c with the levels 1, 0, 1
  // become b, a, c.
  std::stable_sort(locals.begin(), locals.end(),
                   [&levels](const TNote* a, const TNote* b) { return levels.at(a) < levels.at(b); });
  std::vector<TAnSNote*> phones;
  // Notes marked as deleted are kept out, so to the merge they look like notes the phone no longer
  // has.
  for (int i = 0; i < server.NotesCount(); ++i)
    if (!server.GetNote(i)->Deleted())
      phones.push_back(server.GetNote(i));
  MakeNoteMerge();
  const QString load = FNoteMerge->Phase1(locals, phones, *FNoteSyncInfo);
  Log(QStringLiteral("NotesSync1 OK"));
  return load;
}

// Loads the tabs twice to tell a tab that is too large from one that is gone: the first load gives
// the ids of all tabs, the second only those up to MaxTabSize. Must run after the fetched notes
// have arrived, as it reads their sheets.
QString TAndroidSync::AutoSyncNoteTabs1()
{
  TAndroidServerExt& server = *FAndroidServer;
  Log(QStringLiteral("NoteTabsSync1"));
  // Tabs too large to load count as present and unchanged: their records and sheets stay out.
  std::set<int64_t> all;
  FNotes->LoadTabs(false, 0);
  for (int i = 0; i < FNotes->Count(); ++i)
    for (int t = 0; t < FNotes->Items(i)->GetTabs().Count(); ++t)
      all.insert(FNotes->Items(i)->GetTabs().Items(t)->FidItem);
  // The first load left only ids behind; the pointers to tabs are collected after this one.
  FNotes->LoadTabs(false, MaxTabSize);
  FTabSyncInfo->Load(server.ClientID(), NoteTabsKind);
  std::set<int64_t> oversized;
  // Runs backwards, because DropFromList moves the later records down.
  for (int i = FTabSyncInfo->Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *FTabSyncInfo->Get(i);
    // An id in all that FindTab does not know is a tab over the limit. An id missing from all
    // belongs to a deleted tab; its record stays, so that the merge can see the deletion.
    if (all.count(record.FidLocalRecord) && !FNotes->FindTab(record.FidLocalRecord))
    {
      Log(QStringLiteral("Tab too large, left as it is: ") + QString::number(record.FidLocalRecord));
      // The sheet is left out below as well. Without its record it would look new and be added
      // locally a second time.
      oversized.insert(record.FidRecord);
      FTabSyncInfo->DropFromList(i);
    }
  }
  std::vector<TNoteTab*> locals;
  for (int i = 0; i < FNotes->Count(); ++i)
    for (int t = 0; t < FNotes->Items(i)->GetTabs().Count(); ++t)
      locals.push_back(FNotes->Items(i)->GetTabs().Items(t));
  std::vector<TAnSNoteSheet*> phones;
  for (int i = 0; i < server.NotesCount(); ++i)
  {
    const TAnSNote& note = *server.GetNote(i);
    for (int s = 0; s < note.SheetsCount(); ++s)
      if (note.GetSheet(s)->Operation() != PhoneMessage::OperationDelete && !oversized.count(note.GetSheet(s)->ID()))
        phones.push_back(note.GetSheet(s));
  }
  Log(QStringLiteral("NotesCount=%1").arg(FNotes->Count()));
  Log(QStringLiteral("SyncInfoCount=%1").arg(FTabSyncInfo->Count()));
  MakeTabMerge();
  const QString load = FTabMerge->Phase1(locals, phones, *FTabSyncInfo);
  Log(QStringLiteral("NoteTabsSync1 OK"));
  return load;
}

// Entered for each answer of the phone. A return after GetNotes means waiting for the next one,
// with the merges, the lists and the transaction kept as they are.
void TAndroidSync::OnNotesReceived()
{
  if (Cancelled())
  {
    Rollback();
    return;
  }
  TAndroidServerExt& server = *FAndroidServer;
  try
  {
    if (FirstStep(itNote))
    {
      FNoteTrees = std::make_unique<TNoteTreeInfoList>(FDB);
      FTreeSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FNotes = std::make_unique<TNoteList>(FDB);
      FNoteSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FTabSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      // Stays open while the phone's answers are awaited, so that a cancel in any step can still
      // take back the trees, notes and tabs together.
      FDB.StartTransaction(1);
      if (!AutoSyncNoteTree())
      {
        Rollback();
        return;
      }
      StartAttachments(itNote);
      const QString notes = AutoSyncNotes1();
      if (Cancelled())
      {
        Rollback();
        return;
      }
      AwaitWhole(itNote);
      // Set before the request, as the next entry goes by it; with nothing to fetch, the same
      // value leads straight into the next block.
      FNotesStep = NotesFetched;
      // A note that comes whole brings its sheets anew: the sheets are compared only once the
      // notes are here, so that no decision is made on a sheet that is then replaced.
      if (!notes.isEmpty())
      {
        server.GetNotes(notes, QString());
        return;
      }
    }
    if (FNotesStep == NotesFetched)
    {
      // Without the merge of phase one there is nothing to compare the notes with. The exception
      // passes through the catch below, which rolls back first.
      if (!FNoteMerge)
        throw EPhoneRefused(QStringLiteral("The phone's notes came before they were asked for"));
      // Notes that came whole may be new objects, so the merge looks up its phone items again by
      // id before anything uses them.
      FNoteMerge->Rebind([&server](int64_t id) { return server.NoteWithID(id); });
      const QString sheets = AutoSyncNoteTabs1();
      if (Cancelled())
      {
        Rollback();
        return;
      }
      TPhoneSyncStatus::NextStep();
      FNotesStep = SheetsFetched;
      if (!sheets.isEmpty())
      {
        server.GetNotes(QString(), sheets);
        return;
      }
    }
    EndPhases(itNote);
    // Back to the start value, so that a later answer does not enter the step for fetched notes.
    FNotesStep = 0;
    // Serves both merges, because the tabs belong to the notes and are stored with them.
    const auto storeNotes = [this] { FNotes->Store(true); };
    // The notes come first: the tabs' callbacks need the pairs of new notes. If the notes fail or
    // are cancelled, the tabs are not begun.
    if (!MergePhase2(FNoteMerge.get(), QStringLiteral("Notes"), NotesStatusText, storeNotes) ||
        !MergePhase2(FTabMerge.get(), QStringLiteral("NoteTabs"), NotesStatusText, storeNotes))
    {
      Rollback();
      return;
    }
    // The notes going to the phone carry their local parents: the records give the parents'
    // phone ids now that every pair of the pass is made.
    for (int i = 0; i < server.NotesCount(); ++i)
    {
      TAnSNote& phone = *server.GetNote(i);
      // Only notes that are going out carry a local parent id. With a pair of phone note 5 and
      // local note 12, a parent of 12 becomes 5. The other notes hold phone ids already, and
      // looking those up as local ids could hit a wrong pair.
      if (phone.Updated() && phone.ParentID() != 0)
        if (const int64_t parent = PhoneOf(*FNoteSyncInfo, phone.ParentID()))
          phone.SetParentID(parent);
    }
    // All three record lists go along, so that the pairs of trees, notes and tabs are kept
    // together with this send. If it returns false, the kind is not reported as done.
    if (!PushAndCommit(itNote, QStringLiteral("NotesStore"), [&server] { server.BatchStoreNotes(true); },
                       *FNoteSyncInfo, {FTreeSyncInfo.get(), FNoteSyncInfo.get(), FTabSyncInfo.get()}))
      return;
  }
  catch (...)
  {
    // Rolls back before passing the exception on, so the caller does not inherit an open
    // transaction.
    Rollback();
    throw;
  }
  KindDone(itNote);
}
