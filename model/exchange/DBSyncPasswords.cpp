// The password step of the vault-to-vault merge: entry field definitions, entries, groups,
// their attachments and list layouts, and the note icons they use.

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstring>

#include "foundation/core/StatusDisplay.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/DBSync.h"
#include "model/exchange/RecordMerge.h"
#include "model/exchange/SyncPairs.h"
#include "model/items/Attachment.h"
#include "model/items/User.h"
#include "model/items/WriteTransaction.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "platform/core/Exception.h"

namespace
{
constexpr int PasswordsStatusText = /*lang*/ 1036;
constexpr int NoteIconsStatusText = /*lang*/ 1045;
constexpr int PasswordStatusSteps = 28;
// Field ids from here on are custom ones: they are matched by name and get a new id in the other
// vault, while a lower id means the same field in both.
constexpr int32_t FirstCustomField = 1000;
constexpr int32_t FirstUserField = 2000;  // list layouts: ids of this and above are definitions
constexpr int32_t PassEntryView = 8;
constexpr int32_t PassGroupView = 9;

// The 32-bit value two equal pictures share: the first two bytes of the MD5 digest of the
// picture's pixels in 32-bit form.
uint32_t PictureHash(const TNoteIcon& Icon)
{
  // An icon without a picture answers 0, so it cannot be told from another one without a picture
  // by this value.
  if (!Icon.HasIcon() || Icon.FIcon->Empty())
    return 0;
  // Everything is brought to one pixel format first, so that the same picture held in different
  // formats gives the same bytes.
  const QImage Image = Icon.FIcon->Image().convertToFormat(QImage::Format_ARGB32);
  QByteArray Pixels;
  Pixels.reserve(qsizetype(Image.width()) * Image.height() * 4);
  for (int Y = 0; Y < Image.height(); ++Y)
    Pixels.append(reinterpret_cast<const char*>(Image.constScanLine(Y)), qsizetype(Image.width()) * 4);
  const QByteArray Digest = GetHash(Pixels.constData(), size_t(Pixels.size()));
  return uint32_t(uint8_t(Digest[0])) | (uint32_t(uint8_t(Digest[1])) << 16);
}

// A content id "cid:<id>" that names a paired item (a note's tab) names its counterpart; any
// other content id stays as it is.
QString TranslateContentID(const QString& CID, const TSyncPairs& Pairs, bool ToRemote)
{
  // With 15 paired with 42, "cid:15" becomes "cid:42". "cid:logo" is not a number and "cid:-3" is
  // not a valid id, so both come back unchanged, as does a number without a pair.
  static const QLatin1String Prefix("cid:");
  if (!CID.startsWith(Prefix))
    return CID;
  bool Number = false;
  const int64_t id = QStringView(CID).mid(Prefix.size()).toLongLong(&Number);
  int64_t Other = 0;
  if (!Number || id <= 0 || !Pairs.Translate(id, ToRemote, Other))
    return CID;
  return Prefix + QString::number(Other);
}

// The id through a pair list: none answers the id unchanged, a list without a pair 0.
int64_t TranslateOr0(const TSyncPairs* Pairs, int64_t id, bool ToRemote)
{
  if (!Pairs)
    return id;
  int64_t Other = 0;
  return Pairs->Translate(id, ToRemote, Other) ? Other : 0;
}
}

// Passes -1 through untouched. Otherwise a pair wins, then a stock id is kept, and anything else
// becomes 0, so that an unpaired custom icon does not turn into an unrelated one with the same id.
// FIconPairs may still be null, in which case the stock rule alone applies.
int32_t TDBSync::TranslateIcon(int32_t idIcon, bool ToRemote) const
{
  if (idIcon == -1)
    return -1;
  int64_t Other = 0;
  if (FIconPairs && FIconPairs->Translate(idIcon, ToRemote, Other))
    return int32_t(Other);
  // The stock icons come with the program: the same id shows the same icon in every vault.
  return idIcon >= 0 && idIcon < StockNoteIconCount ? idIcon : 0;
}

// ---------------------------------------------------------------------------------------------
// Note icons

void TDBSync::SyncNoteIcons()
{
  // These pairs have to be filled before notes, entries and groups are copied, since TranslateIcon
  // reads them and would otherwise answer 0 for custom icons.
  FIconPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::NoteIcons, FSyncType);
  StatusText(GetLangStr(NoteIconsStatusText));
  StatusProgressCount(1);
  TNoteIconList LocalIcons(FDB1), RemoteIcons(FDB2);
  LocalIcons.LoadAll();
  RemoteIcons.LoadAll();
  TRecordMerge<TNoteIcon> Merge;
  Merge.SetLists(LocalIcons, RemoteIcons);
  Merge.SetKeys(&TNoteIcon::FidNoteIcon, &TNoteIcon::FLastChanged);
  // A remote icon with a picture is matched by the picture alone, whatever the ids; one without a
  // picture is matched by its id.
  Merge.Equal = [](const TNoteIcon& L, const TNoteIcon& R) {
    if (R.HasIcon() && !R.FIcon->Empty())
      return L.HasIcon() && PictureHash(L) == PictureHash(R);
    return L.FidNoteIcon == R.FidNoteIcon;
  };
  Merge.Copy = [](const TNoteIcon& Source, TNoteIcon& Target, bool) {
    if (Access::NoEditNoteIcon)
      return;
    // A source without a picture leaves the target's picture as it is.
    if (Source.HasIcon())
      Target.GetIcon().LoadFromBytes(Source.FIcon->SaveToBytes(), Source.FIcon->Format());
    Target.SetIndex(Source.FIndex);
    Target.SetLastUsed(Source.FLastUsed);
    Target.FLastChanged = Source.FLastChanged;
    Target.FModified = true;
  };
  Merge.AddCopy = [&](const TNoteIcon& Source, bool ToRemote) -> TNoteIcon* {
    if (Access::NoEditNoteIcon)
      return nullptr;
    TNoteIcon* New = (ToRemote ? RemoteIcons : LocalIcons).AddNew();
    // A stock icon without a picture of its own is known by its id alone, so the copy must take
    // the same id. Any other icon keeps the id of the new record, and the pair links the two.
    if (!Source.HasIcon() && Source.FidNoteIcon < StockNoteIconCount)
      New->FidNoteIcon = Source.FidNoteIcon;
    Merge.Copy(Source, *New, ToRemote);
    return New;
  };
  Merge.Delete = [&](TNoteIcon& Icon, bool Remote) {
    (Remote ? RemoteIcons : LocalIcons).DeleteIcon(Icon.FidNoteIcon, false);
  };
  Merge.Progress = Progress();
  Merge.RunAndStore(*FIconPairs, FDirection, FDeleteItems, LocalIcons, RemoteIcons);
}

// ---------------------------------------------------------------------------------------------
// Entries and groups

void TDBSync::SyncPasswords()
{
  StatusText(GetLangStr(PasswordsStatusText));
  StatusProgressCount(PasswordStatusSteps);
  // The order of the steps follows from the pairs they need: CopyEntry translates fields,
  // CopyGroup translates member entries, attachments translate their owners, and SyncViews needs
  // fields, entries and groups.
  FFieldPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::PassFields, FSyncType);
  TPassEntryList LocalEntries(FDB1), RemoteEntries(FDB2);
  // The field definitions belong to the entry lists, so they are merged through those lists before
  // the entries themselves are loaded.
  SyncFieldDefs(LocalEntries.GetFields(), RemoteEntries.GetFields(), *FFieldPairs);
  if (FCancelled)
    return;

  StatusNextStep();
  LoadSides(LocalEntries, RemoteEntries, false);
  FEntryPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::PassEntries, FSyncType);
  TListMerge Entries;
  Entries.Local = &LocalEntries;
  Entries.Remote = &RemoteEntries;
  Entries.Pairs = FEntryPairs.get();
  // Title and user name identify an entry together, so two entries with the same title but
  // different user names remain two.
  Entries.Equal = [](TZELKItem& L, TZELKItem& R) {
    auto& Local = static_cast<TPassEntry&>(L);
    auto& Remote = static_cast<TPassEntry&>(R);
    return Local.GetFieldByID(PassField::Title) == Remote.GetFieldByID(PassField::Title) &&
           Local.GetFieldByID(PassField::UserName) == Remote.GetFieldByID(PassField::UserName);
  };
  Entries.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    CopyEntry(static_cast<TPassEntry&>(Source), static_cast<TPassEntry&>(Target), ToRemote);
  };
  Entries.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TPassEntryList&>(List).AddNew(); };
  Entries.Store = [](TZELKItemList& List) { static_cast<TPassEntryList&>(List).Store(false); };
  Entries.CountType = itPassEntry;
  if (!MergeList(Entries))
    return;
  SyncAttachments(itPassEntry, &LocalEntries, &RemoteEntries, *FEntryPairs);
  if (FCancelled)
    return;

  StatusNextStep();
  TPassGroupList LocalGroups(FDB1), RemoteGroups(FDB2);
  LoadSides(LocalGroups, RemoteGroups, true);
  FGroupPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::PassGroups, FSyncType);
  TListMerge Groups;
  Groups.Local = &LocalGroups;
  Groups.Remote = &RemoteGroups;
  Groups.Pairs = FGroupPairs.get();
  Groups.Equal = [](TZELKItem& L, TZELKItem& R) { return L.FSubject == R.FSubject; };
  Groups.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    CopyGroup(static_cast<TPassGroup&>(Source), static_cast<TPassGroup&>(Target), ToRemote);
  };
  Groups.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TPassGroupList&>(List).AddNew(); };
  Groups.Store = [this](TZELKItemList& List) {
    static_cast<TPassGroupList&>(List).Store(false);
    // Members are rows of their own that need the group's row; writing them stamps the group,
    // which then takes its source's time again.
    for (auto& [Group, Members] : FGroupMembers)
    {
      // CopyGroup fills FGroupMembers for groups of both vaults, so each call handles only those
      // of the list it was given.
      if (Group->GetList() != &List)
        continue;
      QStringList Current = Group->GetLoadedPassEntries();
      Current.sort();
      // Both lists are sorted as text, so that only a real difference in membership leads to a
      // write: 3, 12 and 12, 3 compare equal.
      Members.sort();
      if (Current == Members)
        continue;
      const TDateTime Time = Group->FLastChanged;
      Group->SetPassEntries(Members);
      Group->SetChangeState(Time, true);
      Group->Store(false);
    }
  };
  const bool Merged = MergeList(Groups);
  // The keys are pointers to groups in the two lists local to this method, so the map must be
  // emptied before those go away, also when the merge was stopped.
  FGroupMembers.clear();
  if (!Merged)
    return;
  SyncAttachments(itPassGroup, &LocalGroups, &RemoteGroups, *FGroupPairs);
  if (FCancelled)
    return;
  StatusNextStep();
  SyncViews(PassEntryView, FEntryPairs.get(), FGroupPairs.get(), FFieldPairs.get());
  // Here the items are groups themselves, so the group pairs serve both for the selected item and
  // for the parent. Null for the fields leaves field ids as they are.
  SyncViews(PassGroupView, FGroupPairs.get(), FGroupPairs.get(), nullptr);
}

void TDBSync::CopyEntry(TPassEntry& Source, TPassEntry& Target, bool ToRemote)
{
  if (Target.GetReadOnly())
  {
    ++FCounts.NotCopied[itPassEntry];
    return;
  }
  TPassEntryFieldList& Fields = Source.GetFieldDefs();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const TPassEntryField* Field = Fields.Items(I);
    int64_t idField = 0;
    // A field without a counterpart, such as one SyncFieldDefs was not allowed to add, is left
    // out, and the rest of the entry is still copied.
    if (!FFieldPairs->Translate(Field->GetidField(), ToRemote, idField))
      continue;
    // A masked value is its plain text; its formatted form is only derived from it.
    if (Field->GetMasked())
      Target.SetFieldByID(int32_t(idField), Source.GetField(I));
    else
      Target.SetFieldByIDHTML(int32_t(idField), Source.GetFieldHTML(I));
  }
  Target.SetTags(Source.GetTags());
  Target.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), Source.FReadAccess));
  Target.SetIconIndex(TranslateIcon(Source.GetIconIndex(), ToRemote));
  Target.SetStatusReadOnly(Source.GetStatusReadOnly());
  Target.FCreated = Source.FCreated;
  Target.SetChangeState(Source.FLastChanged, true);
  (ToRemote ? FCopiedLocal : FCopiedRemote) << QString::number(Source.GetidItem());
  ++FCounts.Copied[itPassEntry];
}

// Copies the group's own fields but only notes its members in FGroupMembers; the Store step in
// SyncPasswords writes them once the group has its row. A read-only target is passed over before
// that, so no member list is noted for it.
void TDBSync::CopyGroup(TPassGroup& Source, TPassGroup& Target, bool ToRemote)
{
  if (Target.GetReadOnly())
    return;
  Target.SetTitle(Source.FSubject);
  Target.SetIconIndex(TranslateIcon(Source.GetIconIndex(), ToRemote));
  Target.SetExpanded(Source.GetExpanded());
  Target.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), Source.FReadAccess));
  int64_t Parent = 0;
  // A parent without a pair at this point gives 0, so the group is copied without a parent and not
  // placed under an unrelated group that happens to have the same id.
  if (Source.GetidParent() > 0 && !FGroupPairs->Translate(Source.GetidParent(), ToRemote, Parent))
    Parent = 0;
  Target.SetidParent(Parent);
  QStringList Members;
  for (const QString& Member : Source.GetLoadedPassEntries())
  {
    int64_t Other = 0;
    // Members without a counterpart are left out. With members 3, 4 and 5, of which 3 is paired
    // with 13 and 5 with 15, the target's list becomes 13, 15.
    if (FEntryPairs->Translate(Member.toLongLong(), ToRemote, Other))
      Members << QString::number(Other);
  }
  FGroupMembers[&Target] = Members;
  Target.SetStatusReadOnly(Source.GetStatusReadOnly());
  Target.FCreated = Source.FCreated;
  Target.SetChangeState(Source.FLastChanged, true);
  (ToRemote ? FCopiedLocal : FCopiedRemote) << QString::number(Source.GetidItem());
}

// ---------------------------------------------------------------------------------------------
// Field definitions of entries and to-dos

void TDBSync::SyncFieldDefs(TBaseFieldList& LocalFields, TBaseFieldList& RemoteFields, TSyncPairs& Pairs)
{
  TRecordMerge<TBaseField> Merge;
  for (int I = 0; I < LocalFields.EnabledCount(); ++I)
    Merge.Local.push_back(LocalFields.Get(I));
  for (int I = 0; I < RemoteFields.EnabledCount(); ++I)
    Merge.Remote.push_back(RemoteFields.Get(I));
  Merge.SetKeys(&TBaseField::FidField, &TBaseField::FLastChanged);
  // A built-in field equals only the one with the same id, even if it was renamed; custom fields
  // are equal by name, even if their ids differ. Custom fields 1500 and 1720 with the same name
  // are one field, while 1500 and built-in 3 are not, whatever their names.
  Merge.Equal = [](const TBaseField& L, const TBaseField& R) {
    const bool LocalCustom = L.FidField >= FirstCustomField, RemoteCustom = R.FidField >= FirstCustomField;
    if (LocalCustom != RemoteCustom)
      return false;
    return LocalCustom ? L.GetName() == R.GetName() : L.FidField == R.FidField;
  };
  Merge.Copy = [](const TBaseField& Source, TBaseField& Target, bool) {
    if (!TBaseField::EditingAllowed())
      return;
    Target.SetName(Source.GetName());
    Target.SetType(Source.GetType());
    if (Target.FValues.Lines() != Source.FValues.Lines())
      Target.FValues.SetText(Source.FValues.Text());
    Target.FLastChanged = Source.FLastChanged;
    Target.FModified = true;
  };
  Merge.AddCopy = [&](const TBaseField& Source, bool ToRemote) -> TBaseField* {
    if (!TBaseField::EditingAllowed())
    {
      // The name of a field that may not be added is kept in the counts, once even if several
      // attempts meet the same name.
      if (!FCounts.DroppedFields.contains(Source.GetName()))
        FCounts.DroppedFields << Source.GetName();
      return nullptr;
    }
    TBaseFieldList& Fields = ToRemote ? RemoteFields : LocalFields;
    int32_t idField = Source.FidField;
    // A built-in id must stay the same, since the comparison above goes by it. A custom id may
    // already belong to another field in the other vault, hence the new one; the pair then links
    // the two.
    if (idField >= FirstCustomField || Source.FidField < 0)
      idField = Fields.AddNew()->FidField;  // a new random id of its own
    if (Fields.AddField(QString(), idField) < 0)
      return nullptr;
    TBaseField* New = Fields.FindField(idField);
    Merge.Copy(Source, *New, ToRemote);
    return New;
  };
  Merge.Delete = [&](TBaseField& Field, bool Remote) {
    (Remote ? RemoteFields : LocalFields).DeleteField(Field.FidField, true, false);
  };
  Merge.Progress = Progress();
  if (!Merge.Run(Pairs, FDirection, FDeleteItems))
    return;
  // Reached only when the merge ran to its end, so a cancelled one does not store the changed
  // definitions.
  Merge.Store(LocalFields, RemoteFields);
}

// ---------------------------------------------------------------------------------------------
// Attachments

void TDBSync::SyncAttachments(TItemType OwnerType, TZELKItemList* LocalOwners, TZELKItemList* RemoteOwners,
                              TSyncPairs& OwnerPairs, const TSyncPairs* ContentIDPairs)
{
  StatusNextStep();
  TAttachmentList LocalAll(FDB1, 0), RemoteAll(FDB2, 0);
  LocalAll.Load(OwnerType, 0);
  RemoteAll.Load(OwnerType, 0);
  // Each owner type has a pair set of its own, found by adding the type to DBSyncSet::Attachments,
  // so merging the files of entries does not touch the pairs of the files of notes or groups.
  TSyncPairs Pairs(FDB1, FDB2, DBSyncSet::Attachments + OwnerType, FSyncType);
  TRecordMerge<TAttachment> Merge;
  // Without an owner list every attachment of the type takes part.
  const auto Owned = [](TZELKItemList* Owners, const TAttachment* Attachment) {
    return !Owners || Owners->FindItem(Attachment->FidParent);
  };
  for (int I = 0; I < LocalAll.Count(); ++I)
    if (Owned(LocalOwners, LocalAll.Get(I)))
      Merge.Local.push_back(LocalAll.Get(I));
  for (int I = 0; I < RemoteAll.Count(); ++I)
    if (Owned(RemoteOwners, RemoteAll.Get(I)))
      Merge.Remote.push_back(RemoteAll.Get(I));
  // Pairs of attachments whose owners are outside the selection stay as they are.
  for (int I = Pairs.Count() - 1; I >= 0; --I)
  {
    TSyncInfo* Info = Pairs.Get(I);
    const TAttachment* Local = LocalAll.FindItem(Info->FidLocalRecord);
    if (Local && !Owned(LocalOwners, Local))
    {
      const TAttachment* Remote = RemoteAll.FindItem(Info->FidRecord);
      // The local attachment exists but was held back above, so its remote partner is held back
      // too. Left in the merge, it would look like a remote file without a local counterpart.
      Merge.Remote.erase(std::remove(Merge.Remote.begin(), Merge.Remote.end(), Remote), Merge.Remote.end());
    }
  }

  const auto Owner = [&](const TAttachment& Source, bool ToRemote) {
    int64_t Other = 0;
    // Throws rather than write a file under a wrong owner. AddCopy checks the same pair first and
    // answers null, so the exception can arise only when an existing attachment is overwritten.
    if (!OwnerPairs.Translate(Source.FidParent, ToRemote, Other))
      throw Exception(QStringLiteral("Attachment sync error."));
    return Other;
  };
  Merge.SetKeys(&TAttachment::FidAttachment, &TAttachment::FLastChanged);
  Merge.Equal = [&](const TAttachment& L, const TAttachment& R) {
    int64_t Other = 0;
    // The same file name counts as the same attachment only under paired owners, since different
    // owners may each have a file of that name.
    return L.FFileName == R.FFileName && OwnerPairs.Translate(L.FidParent, true, Other) && Other == R.FidParent;
  };
  Merge.Copy = [&](const TAttachment& Source, TAttachment& Target, bool ToRemote) {
    auto& From = const_cast<TAttachment&>(Source);
    // A stored file travels with its bytes; a linked one is only its path.
    if (!From.IsLinked())
      From.GetDataStream();
    Target.FidParent = Owner(Source, ToRemote);
    Target.Assign(Source, false);
    if (ContentIDPairs)
      Target.FCID = TranslateContentID(Source.FCID, *ContentIDPairs, ToRemote);
    Target.FLastChanged = Source.FLastChanged;
    Target.Store(true);
    // Stored: neither side's bytes stay in memory.
    From.FData.reset();
    Target.FData.reset();
  };
  Merge.AddCopy = [&](const TAttachment& Source, bool ToRemote) -> TAttachment* {
    int64_t Other = 0;
    if (!OwnerPairs.Translate(Source.FidParent, ToRemote, Other))
      return nullptr;
    TAttachment* New = (ToRemote ? RemoteAll : LocalAll).AddNew();
    Merge.Copy(Source, *New, ToRemote);
    return New;
  };
  Merge.Delete = [&](TAttachment& Attachment, bool Remote) {
    (Remote ? RemoteAll : LocalAll).DeleteItem(true, Attachment.FidAttachment);
  };
  Merge.Progress = Progress();
  // One transaction per vault: a cancel leaves none of the step's attachments behind.
  TWriteTransaction LocalTransaction(FDB1, false), RemoteTransaction(FDB2, false);
  // Copy stores each attachment as it goes, so those rows are written inside the two transactions,
  // and a cancel returns before either commit. The pairs are stored only after both commits, so
  // that they do not name rows that were never kept.
  if (!Merge.Run(Pairs, FDirection, FDeleteItems))
    return;
  LocalTransaction.Commit();
  RemoteTransaction.Commit();
  Merge.StorePairs();
}

// ---------------------------------------------------------------------------------------------
// List layouts

void TDBSync::SyncViews(int32_t idView, TSyncPairs* ItemPairs, TSyncPairs* GroupPairs, TSyncPairs* FieldPairs)
{
  // Layouts are replaced as a whole and not merged, which takes one vault as the clear source.
  // With any other direction both vaults keep their own.
  if (FDirection != DBSyncDirection::ToOther && FDirection != DBSyncDirection::ToLocal)
    return;
  const bool ToRemote = FDirection == DBSyncDirection::ToOther;
  TDB& Source = ToRemote ? FDB1 : FDB2;
  TDB& Target = ToRemote ? FDB2 : FDB1;
  // A parent of 0 is the view's own layout; another one a group's, which needs its pair.
  const auto Parent = [&](int64_t idParent, int64_t& Translated) {
    // A false answer means that the layout belongs to a group without a counterpart, and the loops
    // below then skip the row.
    Translated = idParent == 0 ? 0 : TranslateOr0(GroupPairs, idParent, ToRemote);
    return idParent == 0 || Translated != 0;
  };

  struct TColumn
  {
    int64_t idField, idParent;
    int32_t Visible, Width, FieldIndex;
  };
  // The source rows are read to the end and their statements closed before writing to the target
  // begins. A null parent is read as 0, so both stand for the view's own layout.
  std::vector<TColumn> Columns;
  {
    TSQL& SQL = Source.ExecReadSQL(
      QStringLiteral("select idField,idParent,Visible,Width,FieldIndex from FieldEditView where idTable=%1")
        .arg(idView));
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      Columns.push_back({SQL.Fields(0).AsInt64(), SQL.Fields(1).IsNull() ? 0 : SQL.Fields(1).AsInt64(),
                         SQL.Fields(2).AsInteger(), SQL.Fields(3).AsInteger(), SQL.Fields(4).AsInteger()});
  }
  struct TViewRow
  {
    int64_t idParent;
    QString SortFields;
    int64_t SelectedItem;
  };
  std::vector<TViewRow> Rows;
  {
    TSQL& SQL = Source.ExecReadSQL(
      QStringLiteral("select idParent,SortFields,SelectedItem from ViewParamView where idView=%1").arg(idView));
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      Rows.push_back({SQL.Fields(0).IsNull() ? 0 : SQL.Fields(0).AsInt64(),
                      SQL.Fields(1).IsNull() ? QString() : SQL.Fields(1).AsString(),
                      SQL.Fields(2).IsNull() ? 0 : SQL.Fields(2).AsInt64()});
  }

  TWriteTransaction Transaction(Target, false);
  // Removes the target's columns for this view, including those of groups that only the target
  // has. The deletes and inserts share one transaction, so that a failure between them does not
  // leave the target without a layout.
  Target.ExecWriteSQL(1, QStringLiteral("delete from FieldEditView where idTable=:P0"), idView, true);
  TSQL& InsertColumn = Target.PrepareWriteSQL(
    1, QStringLiteral("insert into FieldEditView (idField,idParent,Visible,Width,FieldIndex,idTable) "
                      "values(:P0,:P1,:P2,:P3,:P4,%1)")
         .arg(idView));
  for (const TColumn& Column : Columns)
  {
    int64_t idField = Column.idField, idParent = 0;
    // Ids below 2000 pass unchanged. From 2000 on, the id is translated inside the condition
    // itself: 2005 paired with 2011 is written as 2011, and without a pair it becomes 0 and the
    // column is skipped.
    if (idField >= FirstUserField && (idField = TranslateOr0(FieldPairs, idField, ToRemote)) == 0)
      continue;
    if (!Parent(Column.idParent, idParent))
      continue;
    InsertColumn.Params(0).SetAsInt64(idField);
    InsertColumn.Params(1).SetAsInt64(idParent);
    InsertColumn.Params(2).SetAsInteger(Column.Visible);
    InsertColumn.Params(3).SetAsInteger(Column.Width);
    InsertColumn.Params(4).SetAsInteger(Column.FieldIndex);
    InsertColumn.ExecQuery();
  }
  Target.ExecWriteSQL(1, QStringLiteral("delete from ViewParamView where idView=:P0"), idView, true);
  TSQL& InsertRow = Target.PrepareWriteSQL(
    1, QStringLiteral("insert into ViewParamView (idParent,SortFields,SelectedItem,idView) values(:P0,:P1,:P2,%1)")
         .arg(idView));
  for (const TViewRow& Row : Rows)
  {
    int64_t idParent = 0;
    if (!Parent(Row.idParent, idParent))
      continue;
    QStringList Sort;
    for (QString Key : Row.SortFields.split(u',', Qt::SkipEmptyParts))
    {
      // A key is a field number that may have a minus sign and, before that, a tilde; both are
      // taken off for the lookup and put back afterwards. With 2005 paired with 2011, "~-2005,8"
      // becomes "~-2011,8".
      const bool Tilde = Key.startsWith(u'~');
      const QString Number = Tilde ? Key.mid(1) : Key;
      const int64_t idField = Number.toLongLong();
      if (std::llabs(idField) >= FirstUserField)
      {
        const int64_t Translated = TranslateOr0(FieldPairs, std::llabs(idField), ToRemote);
        Key = (Tilde ? QStringLiteral("~") : QString()) + QString::number(idField < 0 ? -Translated : Translated);
      }
      Sort << Key;
    }
    InsertRow.Params(0).SetAsInt64(idParent);
    InsertRow.Params(1).SetAsString(Sort.join(u','));
    // A selected item without a counterpart is stored as 0, so the id of the source vault does not
    // select an unrelated item in the target.
    InsertRow.Params(2).SetAsInt64(TranslateOr0(ItemPairs, Row.SelectedItem, ToRemote));
    InsertRow.ExecQuery();
  }
  Transaction.Commit();
}
