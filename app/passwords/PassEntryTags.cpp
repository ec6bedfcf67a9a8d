/*
 * Fills and serves the tags submenu of the entry list. Opening it gathers the tags of the selected
 * entries for the check marks; each command then works out a tag or a whole tag text and hands it
 * to ChangeSelected. That one method picks the entries, applies the change, stores it, repaints
 * the list and reports it, so a new tag command should go through it too.
 */
#include "app/passwords/PassEntryTags.h"

#include "app/passwords/PasswordsForm.h"
#include "model/items/ItemUtils.h"
#include "model/items/TagStore.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/PickMenus.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagPropDialog.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QMenu>

namespace
{
constexpr int TagsMenuText = /*lang*/ 225;
constexpr int NewTagText = /*lang*/ 3230;
constexpr int ChooseTagsText = /*lang*/ 7130;
constexpr int RemoveAllTagsText = /*lang*/ 7139;
}

TPassEntryTags::TPassEntryTags(TPasswordsForm& Form, TDB& DB) : QObject(&Form), FForm(Form), FDB(DB)
{
  setObjectName("PassEntryTags");
  // Tagged: the fixed items follow a language switch with the view.
  TagsSMI = new QMenu(&Form);
  TagsSMI->setObjectName("TagsSMI");
  SetLangTag(TagsSMI->menuAction(), TagsMenuText);
  TagsAddMI = TagsSMI->addAction(QString(), this, [this] { TagsAddMIClick(); });
  SetLangTag(TagsAddMI, NewTagText);
  // The cursor position is read when the item is triggered, so the picker opens where the user
  // clicked.
  TagsEditMI = TagsSMI->addAction(QString(), this, [this] { TagsEditMIClick(QCursor::pos()); });
  SetLangTag(TagsEditMI, ChooseTagsText);
  TagsSMI->addSeparator();
  TagsRemoveAllMI = TagsSMI->addAction(QString(), this, [this] { TagsRemoveAllMIClick(); });
  SetLangTag(TagsRemoveAllMI, RemoveAllTagsText);
  TagsSMI->addSeparator();
  connect(TagsSMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
}

void TPassEntryTags::TagsMIPopup()
{
  QList<QStringList> SelectedTags;
  // The check marks also take read-only entries into account, while changes use the selection
  // asked for with true. An ID without an entry is skipped. Entries tagged "a,b" and "b,c" give
  // two lists, and b is the tag they share.
  for (const QString& ID : SplitIDs(FForm.GetPassSelection(false)))
    if (TZELKItem* Entry = FForm.PassEntries().FindItem(ID.toLongLong()))
      SelectedTags << ReadTagsText(Entry->GetTags());
  UpdateTagsMenu(TagsSMI, SelectedTags, [this](QAction* Item) { TagsMMIClick(Item); });
}

void TPassEntryTags::TagsMMIClick(QAction* Item)
{
  const QString Tag = Item->text();
  const bool Add = Item->isChecked();
  ChangeSelected([&](const QString& Selection) {
    if (Add)
      FForm.PassEntries().AddTag(Tag, Selection);
    else
      FForm.PassEntries().RemoveTag(Tag, Selection);
  });
}

void TPassEntryTags::TagsAddMIClick()
{
  // Name starts empty and is filled by the dialog; a cancelled dialog or an empty name leaves the
  // entries alone.
  QString Name;
  if (!TagProperties(&FForm, FDB, Name) || Name.isEmpty())
    return;
  ChangeSelected([&](const QString& Selection) { FForm.PassEntries().AddTag(Name, Selection); });
}

void TPassEntryTags::TagsEditMIClick(const QPoint& Pos)
{
  TPassEntry* Focused = FForm.GetSelected();
  if (!Focused)
    return;
  // The picker takes a plain comma list ("a,b").
  QString Tags = ReadTagsText(Focused->GetTags()).join(u',');
  if (!SelectTags(&FForm, FDB, Pos, Tags))
    return;
  // The picked "a,b" becomes "a, b" before it is set. SetTags gets the whole text, so tags that
  // other selected entries had and the focused one lacked are replaced, not merged.
  Tags.replace(u',', QStringLiteral(", "));
  ChangeSelected([&](const QString& Selection) { FForm.PassEntries().SetTags(Tags, Selection); });
}

void TPassEntryTags::TagsRemoveAllMIClick()
{
  // An empty tag text takes the place of the old one, which removes the tags without naming them.
  ChangeSelected([this](const QString& Selection) { FForm.PassEntries().SetTags(QString(), Selection); });
}

void TPassEntryTags::AddTag(const QString& TagName)
{
  if (FForm.GetSelected())
    ChangeSelected([&](const QString& Selection) { FForm.PassEntries().AddTag(TagName, Selection); });
}

void TPassEntryTags::ChangeSelected(const std::function<void(const QString& Selection)>& Change)
{
  // The list's tag operations take an empty selection for every entry: never hand one on.
  const QString Selection = FForm.GetPassSelection(true);
  if (Selection.isEmpty())
    return;
  // The callback comes last so that its receiver finds the tags changed and stored.
  Change(Selection);
  FForm.PassEntries().Store(false);
  FForm.PassEntriesVT->viewport()->update();
  if (OnTagsChanged)
    OnTagsChanged();
}
