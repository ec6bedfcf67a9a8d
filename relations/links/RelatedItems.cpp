/*
 * Gathers the ids related to an item and changes the explicit links behind them. Collecting fills
 * one map from id to kind, which the panel's lists and the link removal then read. Explicit links
 * are edited in the link list of whichever item owns them, and removal stores that owner only on
 * request. The hide choices are kept apart from this, as one parameter per tab.
 */
#include "relations/links/RelatedItems.h"

#include "foundation/core/ItemID.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/ParamStore.h"
#include "model/items/ZELKItem.h"
#include "model/types/TaskList.h"

void TRelatedIDs::Add(int64_t idItem, TRelatedKind Kind)
{
  // Web addresses and file paths carry no item id.
  if (idItem <= 0)
    return;
  // emplace leaves a known id untouched: a text back link followed by an explicit one stays a text
  // back link, while a later forward link overwrites it.
  const auto [It, Inserted] = FItems.emplace(idItem, Kind);
  if (!Inserted && Kind == rlForward)
    It->second = rlForward;
}

void TRelatedIDs::Collect(TZELKItem& Item, bool Stored)
{
  Clear();
  if (!Stored)
  {
    TLinkList& Links = Item.GetNonTextLinks();
    for (int I = 0; I < Links.Count(); ++I)
      Add(URLExtactItemID(Links[I]->GetLink()), rlForward);
    return;
  }
  const std::vector<TItemReference> References = Item.GetReferencesItemsID(false);
  // An occurrence of a repeating event that has no links of its own shares those of its series.
  const int64_t idMaster = Item.GetidParent();
  // The test against the item's own id keeps an event that is its own parent from collecting
  // itself without end.
  if (References.empty() && GetItemType(Item.FidItem) == itTask && idMaster != 0 && idMaster != Item.FidItem)
  {
    TTaskList Master(Item.GetDB());
    Master.Load(QString::number(idMaster));
    if (Master.Count() > 0)
    {
      // The master's explicit links are loaded before the nested call, which clears the map again
      // and fills it from the master alone.
      Master.Items(0)->GetNonTextLinks().Load();
      Collect(*Master.Items(0), true);
      return;
    }
  }
  for (const TItemReference& Reference : References)
  {
    // An item's text may link to its own parts: that is no related item.
    if (Reference.idItem == Item.FidItem)
      continue;
    switch (Reference.Kind)
    {
    case rkLinkedFromHere:
      Add(Reference.idItem, rlForward);
      break;
    case rkNonTextLinkHere:
      Add(Reference.idItem, rlExplicitBack);
      break;
    case rkTextLinkHere:
      Add(Reference.idItem, rlTextBack);
      break;
    }
  }
}

QString TRelatedIDs::GetItemTypeIDs(TItemType Type) const
{
  QString IDs;
  for (const auto& [idItem, Kind] : FItems)
    if (GetItemType(idItem) == Type)
    {
      if (!IDs.isEmpty())
        IDs += u',';
      IDs += QString::number(idItem);
    }
  return IDs;
}

bool RemoveLinksTo(TLinkList& Links, int64_t idTarget)
{
  bool Removed = false;
  // Runs backwards because a deletion moves the later links down: after removing index 2, indexes
  // 1 and 0 still name the links not yet checked.
  for (int I = Links.Count() - 1; I >= 0; --I)
    if (URLExtactItemID(Links[I]->GetLink()) == idTarget)
    {
      Links.Delete(I);
      Removed = true;
    }
  return Removed;
}

bool CanRemoveLink(TZELKItem& Item, const TRelatedIDs& IDs, int64_t idRelated)
{
  // An explicit back link lives in the other item, so its kind is enough; otherwise this item's
  // own list must hold the link, which rules out a forward link found only in text.
  if (IDs.Contains(idRelated) && IDs.Kind(idRelated) == rlExplicitBack)
    return true;
  TLinkList& Links = Item.GetNonTextLinks();
  for (int I = 0; I < Links.Count(); ++I)
    if (URLExtactItemID(Links[I]->GetLink()) == idRelated)
      return true;
  return false;
}

void RemoveLink(TZELKItem& Item, TZELKItem& Related, TRelatedKind Kind, bool StoreInDB)
{
  // The item holding the link is the one changed, so for an explicit back link the roles swap and
  // the target is Item.
  TZELKItem& Owner = Kind == rlExplicitBack ? Related : Item;
  const int64_t Target = Kind == rlExplicitBack ? Item.FidItem : Related.FidItem;
  TLinkList& Links = Owner.GetNonTextLinks();
  if (StoreInDB && Kind == rlExplicitBack)
    Links.Load();
  if (RemoveLinksTo(Links, Target) && StoreInDB)
    Owner.Store(false);
}

namespace
{
QString HideCompletedName(int Tab)
{
  return QStringLiteral("HideCompletedLinks") + QString::number(Tab);
}
}

void THideCompleted::Load(TDB& DB)
{
  // Any value other than "1" reads as not hidden.
  for (int Tab = 0; Tab < TabCount; ++Tab)
    Flags[Tab] = LoadParam(DB, HideCompletedName(Tab)) == u"1";
}

void THideCompleted::Store(TDB& DB) const
{
  for (int Tab = 0; Tab < TabCount; ++Tab)
    StoreParam(DB, HideCompletedName(Tab), Flags[Tab] ? QStringLiteral("1") : QStringLiteral("0"));
}

int AddExplicitLinks(TZELKItem& Item, const QStringList& Links)
{
  TLinkList& List = Item.GetNonTextLinks();
  int Added = 0;
  for (const QString& Line : Links)
  {
    const QString Link = Line.trimmed();
    // The check sees the links added in earlier rounds too, so a line repeated in Links is added
    // once.
    if (Link.isEmpty() || List.IndexOfLink(Link) >= 0)
      continue;
    List.AddNew()->SetLink(Link);
    ++Added;
  }
  return Added;
}
