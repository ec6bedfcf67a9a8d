// The notes step of the vault-to-vault merge: note trees, notes, their tabs with the anchors in
// them, and the notes' attachments; and the merge of tree infos that to-do lists share.

#include <unordered_set>

#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/DBSync.h"
#include "model/exchange/RecordMerge.h"
#include "model/exchange/SyncPairs.h"
#include "model/items/Anchor.h"
#include "model/items/User.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Note.h"
#include "model/types/TreeInfo.h"

namespace
{
constexpr int NotesStatusText = /*lang*/ 1031;
constexpr int NotesStatusSteps = 20;
}

// ---------------------------------------------------------------------------------------------
// Tree infos

QString TDBSync::SelectedOfType(TItemType Type) const
{
  QStringList IDs;
  for (const QString& ID : FSelectedIDs)
  {
    // toLongLong answers 0 for text that is not a number, so such an entry fails the range check,
    // as does an id beyond 32 bits. With 7 and 9 of the wanted type and 8 of another, the result
    // is "7,9".
    const int64_t id = ID.toLongLong();
    if (id > 0 && id <= INT32_MAX && GetItemType(id) == Type)
      IDs << ID;
  }
  return IDs.join(u',');
}

// Containers are merged before the items in them, because TranslateContainer later looks up the
// pairs filled here. The result is that of MergeList, and SyncNotes stops when it is false.
bool TDBSync::SyncTrees(TTreeInfoList& Local, TTreeInfoList& Remote, TSyncPairs& Pairs)
{
  // The selection narrows the local side only. The remote side is loaded in full, so that a
  // counterpart there can be found without being selected itself.
  if (FSelectedIDs.isEmpty())
    Local.LoadAll();
  else
    Local.Load(SelectedOfType(Local.GetItemType()));
  Remote.LoadAll();
  TListMerge Trees;
  Trees.Local = &Local;
  Trees.Remote = &Remote;
  Trees.Pairs = &Pairs;
  Trees.Equal = [this](TZELKItem& L, TZELKItem& R) {
    auto& LocalTree = static_cast<TTreeInfo&>(L);
    auto& RemoteTree = static_cast<TTreeInfo&>(R);
    // A tree is recognised by name and account together, so trees of the same name under different
    // accounts stay separate.
    return LocalTree.GetName() == RemoteTree.GetName() &&
           SameAccount(LocalTree.GetidAccount(), RemoteTree.GetidAccount());
  };
  Trees.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    auto& From = static_cast<TTreeInfo&>(Source);
    auto& To = static_cast<TTreeInfo&>(Target);
    if (To.GetReadOnly())
      return;
    To.SetName(From.GetName());
    To.SetColor(From.GetColor());
    To.SetidAccount(TranslateAccount(From.GetidAccount(), ToRemote));
    // Access refers to the users of the vault it is read in, so the source's users come first and
    // the target's second: Users(false), Users(true) on the way to the remote vault, the reverse
    // on the way back.
    To.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), From.FReadAccess));
    To.SetStatusReadOnly(From.TZELKItem::GetStatusReadOnly());
    To.FCreated = From.FCreated;
    // Comes after the setters, so that the copy ends up with the source's time of change and not
    // one left by the edits above.
    To.SetChangeState(From.FLastChanged, true);
  };
  Trees.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TTreeInfoList&>(List).AddNew(); };
  Trees.Store = [](TZELKItemList& List) { static_cast<TTreeInfoList&>(List).Store(false); };
  return MergeList(Trees);
}

// Finds the container in the target vault for an item being copied. A pair decides first, even for
// an item that is already stored: if tree 5 is paired with tree 9, an item from 5 goes to 9
// wherever it was before. Exists and First are called only when there is no pair and the target is
// not stored yet.
int32_t TDBSync::TranslateContainer(TSyncPairs& Pairs, int32_t idSource, TZELKItem& Target, int32_t idTarget,
                                    bool ToRemote, const std::function<bool(int32_t)>& Exists,
                                    const std::function<int32_t()>& First)
{
  int64_t Other = 0;
  if (Pairs.Translate(idSource, ToRemote, Other))
    return int32_t(Other);
  // The source's id means nothing in the target, or another container there: an item already
  // there stays where it is, a new one goes where the target's own items go first.
  if (Target.GetIsStored())
    return idTarget;
  return Exists(idSource) ? idSource : First();
}

// ---------------------------------------------------------------------------------------------
// Notes

void TDBSync::SyncNotes()
{
  StatusText(GetLangStr(NotesStatusText));
  StatusProgressCount(NotesStatusSteps);
  // The pair lists are members because later steps read them: notes translate their tree through
  // this one, tabs and attachments their note through FNotePairs. That fixes the order trees,
  // notes, tabs, attachments.
  FNoteTreePairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::NoteTrees, FSyncType);
  TNoteTreeInfoList LocalTrees(FDB1), RemoteTrees(FDB2);
  if (!SyncTrees(LocalTrees, RemoteTrees, *FNoteTreePairs))
    return;

  StatusNextStep();
  TNoteList LocalNotes(FDB1), RemoteNotes(FDB2);
  LoadSides(LocalNotes, RemoteNotes, true);
  FNotePairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Notes, FSyncType);
  TListMerge Notes;
  Notes.Local = &LocalNotes;
  Notes.Remote = &RemoteNotes;
  Notes.Pairs = FNotePairs.get();
  // Subject, tree and parent must agree, the last two compared as local ids. A child can match
  // only once its parent has a pair: remote note 31 under 30 equals local note 12 under 11 if 30
  // translates to 11. A note without a parent matches only another without one.
  Notes.Equal = [this](TZELKItem& L, TZELKItem& R) {
    auto& Local = static_cast<TNote&>(L);
    auto& Remote = static_cast<TNote&>(R);
    int64_t Tree = 0, Parent = 0;
    return Local.FSubject == Remote.FSubject && FNoteTreePairs->Translate(Remote.GetidTree(), false, Tree) &&
           Tree == Local.GetidTree() &&
           (Remote.GetidParent() == 0 ? Local.GetidParent() == 0
                                      : FNotePairs->Translate(Remote.GetidParent(), false, Parent) &&
                                          Parent == Local.GetidParent());
  };
  Notes.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    CopyNote(static_cast<TNote&>(Source), static_cast<TNote&>(Target), ToRemote);
  };
  Notes.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TNoteList&>(List).AddNew(); };
  Notes.Store = [](TZELKItemList& List) { static_cast<TNoteList&>(List).Store(false); };
  Notes.CountType = itNote;
  if (!MergeList(Notes))
    return;

  StatusNextStep();
  SyncNoteTabs(LocalNotes, RemoteNotes);
  if (FCancelled)
    return;
  // A file placed on a tab names the tab, whose counterpart has an id of its own.
  SyncAttachments(itNote, &LocalNotes, &RemoteNotes, *FNotePairs, FNoteTabPairs.get());
}

// Carries over the note's own fields; its tabs follow in SyncNoteTabs and its files in
// SyncAttachments. References to trees, parents, users and icons are translated on the way, as
// they are numbered separately in each vault.
void TDBSync::CopyNote(TNote& Source, TNote& Target, bool ToRemote)
{
  if (Target.GetReadOnly())
  {
    ++FCounts.NotCopied[itNote];
    return;
  }
  TDB& TargetDB = ToRemote ? FDB2 : FDB1;
  Target.SetTitleHTML(Source.GetSubjectHTML());
  Target.SetExpanded(Source.GetExpanded());
  Target.SetTags(Source.GetTags());
  const int32_t idTree = TranslateContainer(
    *FNoteTreePairs, Source.GetidTree(), Target, Target.GetidTree(), ToRemote,
    [&](int32_t id) {
      return TargetDB.ReadFieldAsInteger(QStringLiteral("select count(*) from NoteTreeEditView where idNoteTree=%1")
                                           .arg(id)) > 0;
    },
    [&] { return GetDefaultNoteTree(TargetDB, 1, false); });
  Target.SetidTree(idTree);
  int64_t Parent = 0;
  // A parent that has no pair at this moment is dropped: the note gets parent 0, which the
  // comparison in SyncNotes treats as no parent.
  if (Source.GetidParent() > 0 && !FNotePairs->Translate(Source.GetidParent(), ToRemote, Parent))
    Parent = 0;
  Target.TZELKItem::SetidParent(Parent);
  Target.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), Source.FReadAccess));
  Target.SetStatusReadOnly(Source.GetStatusReadOnly());
  Target.SetIconIndex(TranslateIcon(Source.GetIconIndex(), ToRemote));
  Target.FCreated = Source.FCreated;
  Target.SetChangeState(Source.FLastChanged, true);
  (ToRemote ? FCopiedLocal : FCopiedRemote) << QString::number(Source.GetidItem());
  ++FCounts.Copied[itNote];
}

// ---------------------------------------------------------------------------------------------
// Tabs and anchors

void TDBSync::SyncNoteTabs(TNoteList& LocalNotes, TNoteList& RemoteNotes)
{
  LocalNotes.LoadTabs(false, 0);
  RemoteNotes.LoadTabs(false, 0);
  FNoteTabPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::NoteTabs, FSyncType);
  FAnchorPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Anchors, FSyncType);
  TRecordMerge<TNoteTab> Merge;
  std::unordered_set<int64_t> LocalNoteIDs;
  for (int I = 0; I < LocalNotes.Count(); ++I)
  {
    LocalNoteIDs.insert(LocalNotes.Get(I)->GetidItem());
    TNoteTabList& Tabs = LocalNotes.Items(I)->GetTabs();
    for (int T = 0; T < Tabs.Count(); ++T)
      Merge.Local.push_back(Tabs.Items(T));
  }
  // The tabs of the remote notes whose counterparts take part.
  for (int I = 0; I < RemoteNotes.Count(); ++I)
  {
    int64_t Local = 0;
    // Leaves out the tabs of a remote note that has no pair or whose local counterpart was not
    // loaded. Otherwise a merge limited to a selection would take in tabs from outside it.
    if (!FNotePairs->Translate(RemoteNotes.Get(I)->GetidItem(), false, Local) || !LocalNoteIDs.count(Local))
      continue;
    TNoteTabList& Tabs = RemoteNotes.Items(I)->GetTabs();
    for (int T = 0; T < Tabs.Count(); ++T)
      Merge.Remote.push_back(Tabs.Items(T));
  }
  std::unordered_set<int64_t> LocalTabIDs;
  for (const TNoteTab* Tab : Merge.Local)
    LocalTabIDs.insert(Tab->GetidItem());
  // A tab of a note outside the selection was not loaded, which says nothing about it.
  Merge.Keep = [&](const TSyncInfo& Info) {
    return !FSelectedIDs.isEmpty() && !LocalTabIDs.count(Info.FidLocalRecord);
  };
  Merge.Id = [](const TNoteTab& Tab) { return Tab.GetidItem(); };
  Merge.LastChanged = [](const TNoteTab& Tab) { return Tab.FLastChanged; };
  Merge.Equal = [this](const TNoteTab& L, const TNoteTab& R) {
    int64_t Note = 0;
    return L.FSubject == R.FSubject && FNotePairs->Translate(R.GetidParent(), false, Note) && Note == L.GetidParent();
  };
  Merge.Copy = [this](const TNoteTab& Source, TNoteTab& Target, bool ToRemote) {
    // The const is cast away because CopyNoteTab loads the source's text and anchors on demand and
    // empties its text buffer afterwards.
    CopyNoteTab(const_cast<TNoteTab&>(Source), Target, ToRemote);
  };
  // A new tab needs its note on the target side: the pair gives the note's id, and the note must
  // be in the loaded list. If either is lacking, the answer is null and no tab is added.
  Merge.AddCopy = [&](const TNoteTab& Source, bool ToRemote) -> TNoteTab* {
    int64_t idNote = 0;
    if (!FNotePairs->Translate(Source.GetidParent(), ToRemote, idNote))
      return nullptr;
    TZELKItem* Note = (ToRemote ? RemoteNotes : LocalNotes).FindItem(idNote);
    if (!Note)
      return nullptr;
    TNoteTab* New = static_cast<TNote*>(Note)->GetTabs().AddNew();
    CopyNoteTab(const_cast<TNoteTab&>(Source), *New, ToRemote);
    return New;
  };
  Merge.Delete = [](TNoteTab& Tab, bool) { Tab.GetTabList()->DeleteItem(&Tab, false, nullptr, false); };
  Merge.Progress = Progress();
  if (!Merge.Run(*FNoteTabPairs, FDirection, FDeleteItems))
    return;
  Merge.FixNewIds();
  FNoteTabPairs->Store();

  // Pairs of anchors that are gone on either side are forgotten.
  TAnchorList LocalAnchors(FDB1, 0), RemoteAnchors(FDB2, 0);
  LocalAnchors.LoadAll();
  RemoteAnchors.LoadAll();
  // Runs from the end because deleting an entry moves the later ones down, and a forward loop
  // would skip the one after it.
  for (int I = FAnchorPairs->Count() - 1; I >= 0; --I)
  {
    const TSyncInfo* Info = FAnchorPairs->Get(I);
    if (LocalAnchors.IndexOfAnchor(int32_t(Info->FidLocalRecord)) < 0 ||
        RemoteAnchors.IndexOfAnchor(int32_t(Info->FidRecord)) < 0)
      FAnchorPairs->Delete(I);
  }
  FAnchorPairs->Store();
}

void TDBSync::CopyNoteTab(TNoteTab& Source, TNoteTab& Target, bool ToRemote)
{
  // Only a stored tab is protected by its read-only state; one just made by AddCopy is filled in
  // either case.
  if (Target.GetReadOnly() && Target.GetIsStored())
    return;
  // An empty buffer on a stored tab is taken as not loaded yet. The buffers are emptied again at
  // the end, so the formatted texts of all tabs need not be in memory together.
  if (Source.GetIsStored() && Source.GetFormatedText().size() == 0)
    Source.LoadFormatedText();
  TAnchorList& SourceAnchors = Source.GetAnchors();
  if (Source.GetIsStored() && SourceAnchors.Count() == 0)
    SourceAnchors.Load();
  Target.SetSubject(Source.FSubject);
  Target.SetText(Source.GetText());
  Target.GetFormatedText().buffer() = Source.GetFormatedText().data();
  Target.GetFormatedText().seek(0);
  Target.SetColor(Source.FColor);
  Target.SetBackColor(Source.FBackColor);
  Target.SetResizedImages(Source.FResizedImages);
  for (TNoteTabSide Side : {nsLeft, nsRight, nsTop, nsBottom})
    Target.SetMargin(Side, Source.GetMargin(Side));
  // The anchors at the same positions: a paired one keeps its counterpart's id, a new one gets
  // an id of the target's own.
  TAnchorList& Anchors = Target.GetAnchors();
  // The list is rebuilt from nothing: anchors the source no longer has disappear, and those that
  // remain get their ids back through FAnchorPairs.
  Anchors.Clear();
  for (int I = 0; I < SourceAnchors.Count(); ++I)
  {
    const TAnchor* From = SourceAnchors.Get(I);
    TAnchor* To = Anchors.AddNew();
    To->FName = From->FName;
    To->FItemNo = From->FItemNo;
    int64_t Other = 0;
    // A pair is kept as local id, then remote id, whichever way the copy goes. Local anchor 12
    // copied to a new remote 40 is added as (12, 40); remote 12 copied to a new local 40 is added
    // as (40, 12).
    if (FAnchorPairs->Translate(From->FidAnchor, ToRemote, Other))
      To->SetidAnchor(int32_t(Other));
    else
      FAnchorPairs->Add(ToRemote ? From->FidAnchor : To->FidAnchor, ToRemote ? To->FidAnchor : From->FidAnchor);
  }
  Target.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), Source.FReadAccess));
  Target.SetStatusReadOnly(Source.GetStatusReadOnly());
  // The tabs are walked from the last: each keeps its source's place.
  Target.SetIndex(Source.FIndex);
  Target.FCreated = Source.FCreated;
  Target.SetChangeState(Source.FLastChanged, true);
  Target.Store(false);
  // The formatted text is needed no longer.
  Target.GetFormatedText().buffer().clear();
  Source.GetFormatedText().buffer().clear();
  (ToRemote ? FCopiedLocal : FCopiedRemote) << QString::number(Source.GetidItem());
}
