// The steps of the vault-to-vault merge that belong to no module: sync profiles, accounts,
// templates and the links of the copied items.

#include <QRegularExpression>
#include <QSet>

#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/DBSync.h"
#include "model/exchange/RecordMerge.h"
#include "model/exchange/SyncPairs.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/Template.h"
#include "model/items/ThreadParam.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Account.h"
#include "model/types/Category.h"

namespace
{
constexpr int ProfilesStatusText = /*lang*/ 1043;
constexpr int TemplatesStatusText = /*lang*/ 1044;
constexpr int LinksStatusText = /*lang*/ 1034;
constexpr int CategoriesStatusText = /*lang*/ 1046;
constexpr int32_t FirstUserCategory = 100;

// The values of a profile that unlock something: they belong to the vault that holds them and
// never travel to another file.
bool IsSecretParam(const QString& Name)
{
  return Name.compare(QLatin1String("MasterPass"), Qt::CaseInsensitive) == 0 ||
         Name.compare(QLatin1String("RefreshToken"), Qt::CaseInsensitive) == 0;
}

// The links of an item known by its id only, read and written without touching the item.
class TLinkOwnerByID : public ILinkOwner
{
public:
  TLinkOwnerByID(TDB& DB, int64_t idItem) : FDB(DB), FidItem(idItem) {}
  int64_t GetidItem() const override { return FidItem; }
  TDB& GetDB() const override { return FDB; }
  TDateTime GetLastChanged() const override { return TDateTime(); }
  bool GetModified() const override { return false; }
  // Carried links are no change of the item: it keeps the time of the copy it is.
  void SetLastChanged(TDateTime) override {}
  void SetChangeState(TDateTime, bool) override {}

private:
  TDB& FDB;
  int64_t FidItem;
};
}

// ---------------------------------------------------------------------------------------------
// Sync profiles and accounts

void TDBSync::SyncProfiles()
{
  StatusText(GetLangStr(ProfilesStatusText));
  StatusProgressCount(1);
  FProfilePairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Profiles, FSyncType);
  TThreadParamList LocalProfiles(FDB1), RemoteProfiles(FDB2);
  LocalProfiles.LoadAll();
  RemoteProfiles.LoadAll();
  TRecordMerge<TThreadParam> Merge;
  // The profile of a vault's own server stays with that vault.
  Merge.SetLists(LocalProfiles, RemoteProfiles,
                 [](const TThreadParam& Profile) { return Profile.FSyncType != stZELKServer; });
  Merge.SetKeys(&TThreadParam::FidThreadParam, &TThreadParam::FLastChanged);
  Merge.Equal = [](const TThreadParam& L, const TThreadParam& R) { return L.FName == R.FName; };
  Merge.Copy = [](const TThreadParam& Source, TThreadParam& Target, bool) {
    Target.SetSyncType(Source.FSyncType);
    Target.SetName(Source.FName);
    Target.SetURL(Source.FURL);
    Target.SetItemTypes(Source.FItemTypes);
    Target.SetLogin(Source.FLogin);
    // The password and the secret values are the target's own (none for a new profile): a file
    // handed to someone else must not carry the keys to the owner's accounts.
    QStringList Lines;
    for (const QString& Line : Source.FParams.Lines())
      if (!IsSecretParam(Line.section(u'=', 0, 0)))
        Lines << Line;
    for (const QString& Line : Target.FParams.Lines())
      if (IsSecretParam(Line.section(u'=', 0, 0)))
        Lines << Line;
    if (Lines != Target.FParams.Lines())
      Target.FParams.SetText(Lines.join(QStringLiteral("\r\n")));
    Target.SetRun(Source.FRun);
    Target.SetRunEvery(Source.FRunEvery);
    Target.SetDirection(Source.FDirection);
    Target.SetDeleteItems(Source.FDeleteItems);
    Target.FLastChanged = Source.FLastChanged;
    Target.FModified = true;
  };
  Merge.Delete = [&](TThreadParam& Profile, bool Remote) {
    (Remote ? RemoteProfiles : LocalProfiles).DeleteParam(Profile.FidThreadParam);
  };
  Merge.Progress = Progress();
  if (!Merge.Run(*FProfilePairs, FDirection, FDeleteItems))
    return;
  Merge.Store(LocalProfiles, RemoteProfiles);
}

void TDBSync::SyncAccounts()
{
  TSyncPairs Pairs(FDB1, FDB2, DBSyncSet::Accounts, FSyncType);
  TAccountList LocalAccounts(FDB1, itTask), RemoteAccounts(FDB2, itTask);
  LocalAccounts.Load();
  RemoteAccounts.Load();
  TRecordMerge<TAccount> Merge;
  Merge.SetLists(LocalAccounts, RemoteAccounts);
  Merge.AddCopy = nullptr;  // accounts come with their profiles, never by themselves
  Merge.SetKeys(&TAccount::FidAccount, &TAccount::FLastChanged);
  // Accounts belong to profiles: they match when their profiles are paired (the local account
  // is account 1 everywhere).
  Merge.Equal = [this](const TAccount& L, const TAccount& R) {
    if (L.FidAccount == 1 || R.FidAccount == 1)
      return L.FidAccount == R.FidAccount;
    int64_t Other = 0;
    return FProfilePairs && FProfilePairs->Translate(L.FidAccount, true, Other) && Other == R.FidAccount;
  };
  Merge.Copy = [](const TAccount& Source, TAccount& Target, bool) {
    Target.SetName(Source.FName);
    Target.SetIndex(Source.FIndex);
    Target.SetCollapsed(Source.FCollapsed);
    Target.FLastChanged = Source.FLastChanged;
    Target.FModified = true;
  };
  Merge.Progress = Progress();
  if (!Merge.Run(Pairs, FDirection, false))
    return;
  Merge.Store(LocalAccounts, RemoteAccounts);
}

// ---------------------------------------------------------------------------------------------
// Categories

void TDBSync::SyncCategories()
{
  StatusText(GetLangStr(CategoriesStatusText));
  StatusProgressCount(1);
  if (!FCategoryPairs)
    FCategoryPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Categories, FSyncType);
  TCategoryList LocalCategories(FDB1), RemoteCategories(FDB2);
  LocalCategories.Load(CategoryTypeBit(ctCategory));
  RemoteCategories.Load(CategoryTypeBit(ctCategory));
  // The filter names whole ids: a category whose id is only part of a listed one stays out.
  QSet<int32_t> Allowed;
  for (const QString& ID : FCategoryFilter.split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts))
    Allowed.insert(ID.toInt());
  TRecordMerge<TCategory> Merge;
  Merge.SetLists(LocalCategories, RemoteCategories);
  if (!FCategoryFilter.isEmpty())
    std::erase_if(Merge.Local, [&](const TCategory* Category) { return !Allowed.contains(Category->FidCategory); });
  Merge.SetKeys(&TCategory::FidCategory, &TCategory::FLastChanged);
  Merge.Equal = [](const TCategory& L, const TCategory& R) {
    if (L.FidCategory < FirstUserCategory || R.FidCategory < FirstUserCategory)
      return L.FidCategory == R.FidCategory;
    return L.FName == R.FName;
  };
  // A user without the right to edit categories takes them as they are on each side.
  const bool MayEdit = !Access::NoEditCategory;
  Merge.Copy = [MayEdit](const TCategory& Source, TCategory& Target, bool) {
    if (!MayEdit)
      return;
    Target.SetName(Source.FName);
    Target.SetColor(Source.FColor);
    Target.SetIndex(Source.FIndex);
    Target.FLastChanged = Source.FLastChanged;
    Target.FModified = true;
  };
  Merge.AddCopy = [MayEdit, AddNew = Merge.AddCopy](const TCategory& Source, bool ToRemote) -> TCategory* {
    TCategory* New = MayEdit ? AddNew(Source, ToRemote) : nullptr;
    // Stock categories keep the ids every vault shares.
    if (New && Source.FidCategory < FirstUserCategory)
      New->FidCategory = Source.FidCategory;
    return New;
  };
  Merge.Delete = [&](TCategory& Category, bool Remote) {
    (Remote ? RemoteCategories : LocalCategories).DeleteCategory(Category.FidCategory, false);
  };
  Merge.Progress = Progress();
  Merge.RunAndStore(*FCategoryPairs, FDirection, FDeleteItems, LocalCategories, RemoteCategories);
}

// ---------------------------------------------------------------------------------------------
// Templates

void TDBSync::SyncTemplates()
{
  StatusText(GetLangStr(TemplatesStatusText));
  StatusProgressCount(1);
  if (!FCategoryPairs)
    FCategoryPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Categories, FSyncType);
  TSyncPairs Pairs(FDB1, FDB2, DBSyncSet::Templates, FSyncType);
  TTemplateList LocalTemplates(FDB1), RemoteTemplates(FDB2);
  LocalTemplates.LoadAll();
  RemoteTemplates.LoadAll();
  TRecordMerge<TTemplate> Merge;
  Merge.SetLists(LocalTemplates, RemoteTemplates);
  Merge.SetKeys(&TTemplate::FidTemplate, &TTemplate::FLastChanged);
  Merge.Equal = [](const TTemplate& L, const TTemplate& R) { return L.FType == R.FType && L.FName == R.FName; };
  Merge.Copy = [this](const TTemplate& Source, TTemplate& Target, bool ToRemote) {
    Target.SetType(Source.FType);
    Target.SetName(Source.FName);
    if (Target.FText.Lines() != Source.FText.Lines())
      Target.FText.SetText(Source.FText.Text());
    // Event and to-do templates name their category by id, which differs between files.
    if (Source.FType == ttToDo || Source.FType == ttTask)
    {
      const QString Category = Source.FText.Value(QStringLiteral("Category"));
      if (!Category.isEmpty())
      {
        int64_t Other = 0;
        if (!FCategoryPairs->Translate(Category.toLongLong(), ToRemote, Other))
          Other = 0;
        Target.FText.SetValue(QStringLiteral("Category"), QString::number(Other));
      }
    }
    Target.SetIndex(Source.FIndex);
    Target.SetDefault(Source.FDefault);
    Target.SetLastChanged(Source.FLastChanged);
    Target.FModified = true;
  };
  Merge.Delete = [&](TTemplate& Template, bool Remote) {
    (Remote ? RemoteTemplates : LocalTemplates).DeleteTemplate(Template.FidTemplate, false);
  };
  Merge.Progress = Progress();
  if (!Merge.Run(Pairs, FDirection, FDeleteItems))
    return;
  Merge.Store(LocalTemplates, RemoteTemplates);
}

// ---------------------------------------------------------------------------------------------
// Links

void TDBSync::SyncLinks()
{
  StatusText(GetLangStr(LinksStatusText));
  StatusProgressCount(1);
  if (!FEntryPairs)
    FEntryPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::PassEntries, FSyncType);
  if (!FGroupPairs)
    FGroupPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::PassGroups, FSyncType);
  for (auto [Pairs, Set] : {std::pair{&FNotePairs, DBSyncSet::Notes}, std::pair{&FNoteTabPairs, DBSyncSet::NoteTabs},
                            std::pair{&FAnchorPairs, DBSyncSet::Anchors}, std::pair{&FEventPairs, DBSyncSet::Events},
                            std::pair{&FToDoPairs, DBSyncSet::ToDos}, std::pair{&FMessagePairs, DBSyncSet::Messages}})
    if (!*Pairs)
      *Pairs = std::make_unique<TSyncPairs>(FDB1, FDB2, Set, FSyncType);
  if (!FContactPairs)
    FContactPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Contacts, FSyncType);
  if (!FContactGroupPairs)
    FContactGroupPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::ContactGroups, FSyncType);
  const auto PairsOf = [this](int64_t idItem) -> TSyncPairs* {
    switch (GetItemType(idItem))
    {
    case itContact: return FContactPairs.get();
    case itContGroup: return FContactGroupPairs.get();
    case itNote: return FNotePairs.get();
    case itNoteTab: return FNoteTabPairs.get();
    case itTask: return FEventPairs.get();
    case itToDo: return FToDoPairs.get();
    case itMessage: return FMessagePairs.get();
    case itPassEntry: return FEntryPairs.get();
    case itPassGroup: return FGroupPairs.get();
    default: return nullptr;
    }
  };
  // The path word of an item's module in a link.
  const auto ModuleOf = [](int64_t idItem) -> QString {
    switch (GetItemType(idItem))
    {
    case itContact:
    case itContGroup: return QStringLiteral("/contacts/");
    case itNote: return QStringLiteral("/notes/");
    case itTask: return QStringLiteral("/tasks/");
    case itToDo: return QStringLiteral("/todos/");
    case itMessage: return QStringLiteral("/mails/");
    default: return QStringLiteral("/passwords/");
    }
  };
  const auto Carry = [&](const QStringList& Copied, TDB& Source, TDB& Target, bool ToRemote) {
    if (Copied.isEmpty())
      return;
    // A link into the source file points at the counterpart in the target, when there is one;
    // otherwise it names the source file in full so that it still leads there.
    const auto Translate = [&](const QString& Link) {
      QString URL = Link;
      if (Link.startsWith(u'/'))
      {
        if (!IsShortLink(Link))
          return Link;  // a file path
        URL = ShortLinkToLink(Source, Link);
      }
      else if (!IsZELKURL(Link) || URLExtactDatabaseName(Link).compare(Source.DatabaseName(), Qt::CaseInsensitive) != 0)
        return Link;
      const int64_t idItem = URLExtactItemID(URL);
      int64_t Other = 0;
      if (TSyncPairs* Pairs = PairsOf(idItem); Pairs && Pairs->Translate(idItem, ToRemote, Other))
      {
        QString Translated = ModuleOf(idItem) + QString::number(Other);
        // A note link may name a tab and an anchor in it, each with a counterpart of its own.
        if (GetItemType(idItem) == itNote)
          for (auto [Param, PartPairs] : {std::pair{URLExtactParams(URL), FNoteTabPairs.get()},
                                          std::pair{URLExtactParams2(URL), FAnchorPairs.get()}})
          {
            int64_t Part = 0;
            if (Param.isEmpty() || !PartPairs->Translate(Param.toLongLong(), ToRemote, Part))
              break;
            Translated += u'/' + QString::number(Part);
          }
        return Translated;
      }
      return URL;
    };
    TWriteTransaction Transaction(Target, false);
    for (int I = 0; I < Copied.size(); ++I)
    {
      StatusProgress(I + 1, int(Copied.size()));
      const int64_t idItem = Copied[I].toLongLong();
      TSyncPairs* Pairs = PairsOf(idItem);
      int64_t idCounterpart = 0;
      if (!Pairs || !Pairs->Translate(idItem, ToRemote, idCounterpart))
        continue;
      TLinkOwnerByID SourceItem(Source, idItem), TargetItem(Target, idCounterpart);
      TLinkList SourceLinks(&SourceItem, true), NonTextLinks(&TargetItem, true), TextLinks(&TargetItem, false);
      SourceLinks.Load();
      NonTextLinks.Load();
      TextLinks.Load();
      NonTextLinks.Assign(SourceLinks, false);
      for (TLinkList* List : {&NonTextLinks, &TextLinks})
        for (int L = 0; L < List->Count(); ++L)
          List->Get(L)->SetLink(Translate(List->Get(L)->GetLink()));
      if (NonTextLinks.Count() + TextLinks.Count() == 0)
        continue;
      NonTextLinks.Store(false);
      TextLinks.Store(false);
    }
    Transaction.Commit();
  };
  if (Bit(DBSyncDirection::ToOther))
    Carry(FCopiedLocal, FDB1, FDB2, true);
  if (Bit(DBSyncDirection::ToLocal))
    Carry(FCopiedRemote, FDB2, FDB1, false);
}
