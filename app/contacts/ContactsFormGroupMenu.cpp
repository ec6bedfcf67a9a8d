#include "app/contacts/ContactsForm.h"

#include "controls/PropertiesDialog.h"
#include "foundation/db/AccessState.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "model/items/ItemUtils.h"
#include "model/items/TagStore.h"
#include "model/items/UndoStack.h"
#include "model/types/ContactDial.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/GroupView.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagPropDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

// The group menu's items for the groups the tree selects: their sharing, their tags, dialling
// one of the focused group's numbers and its properties.

namespace
{
constexpr int StatusMenuText = /*lang*/ 17148;
constexpr int TagsMenuText = /*lang*/ 225;
constexpr int NewTagText = /*lang*/ 3230;
constexpr int ChooseTagsText = /*lang*/ 7130;
constexpr int RemoveAllTagsText = /*lang*/ 7139;
constexpr int DialText = /*lang*/ 17360;
constexpr int PropertiesText = /*lang*/ 21;
// The edit command opens one editor a group: not for more than this many.
constexpr int MostGroupsEdited = 15;
}

void TContactsForm::CreateGroupItemMenus()
{
  GrStatusMI = GroupPM->addMenu(QString());
  GrStatusMI->setObjectName("GrStatusMI");
  SetLangTag(GrStatusMI->menuAction(), StatusMenuText);

  GrTagsMI = GroupPM->addMenu(QString());
  GrTagsMI->setObjectName("GrTagsMI");
  SetLangTag(GrTagsMI->menuAction(), TagsMenuText);
  QAction* Add = GrTagsMI->addAction(QString(), this, [this] { GrTagsAddMIClick(); });
  Add->setObjectName("GrTagsAddMI");
  SetLangTag(Add, NewTagText);
  QAction* Edit = GrTagsMI->addAction(QString(), this, [this] { GrTagsEditMIClick(QCursor::pos()); });
  Edit->setObjectName("GrTagsEditMI");
  SetLangTag(Edit, ChooseTagsText);
  GrTagsMI->addSeparator();
  QAction* RemoveAll = GrTagsMI->addAction(QString(), this, [this] { GrTagsRemoveAllMIClick(); });
  RemoveAll->setObjectName("GrTagsRemoveAllMI");
  SetLangTag(RemoveAll, RemoveAllTagsText);
  GrTagsMI->addSeparator();
  connect(GrTagsMI, &QMenu::aboutToShow, this, [this] { GrTagsMIPopup(); });

  GrDialSMI = GroupPM->addMenu(QString());
  GrDialSMI->setObjectName("GrDialSMI");
  SetLangTag(GrDialSMI->menuAction(), DialText);
  connect(GrDialSMI, &QMenu::aboutToShow, this, [this] { GrDialSMIPopup(); });

  GrPropMI = GroupPM->addAction(QString(), this, [this] { GrPropMIClick(); });
  GrPropMI->setObjectName("GrPropMI");
  SetLangTag(GrPropMI, PropertiesText);
  connect(GroupPM, &QMenu::aboutToShow, this, [this] { GroupPMPopup(); });
}

void TContactsForm::GroupPMPopup()
{
  const TTreeNode* Node = GroupsVT->FocusedNode();
  const std::vector<TTreeNode*> Selected = GroupsVT->SelectedNodes();
  TContactGroup* Group = GetSelectedGroup();
  const bool CollAdr = Node && (IsCollAdrNode(Node) || Node->Kind == CollAdrKind);
  GrEditMI->setEnabled(Group && !CollAdr && int(Selected.size()) <= MostGroupsEdited);
  const bool Shares = Group && !Group->GetReadOnly() && !CollAdr && !Selected.empty();
  GrStatusMI->menuAction()->setVisible(Shares);
  GrTagsMI->menuAction()->setVisible(Shares);
  if (Shares)
  {
    TStatusPick Pick;
    Pick.Exists = true;
    Pick.Status = Group->GetStatus();
    UpdateStatusMenu(GrStatusMI, Pick, !GetGroupsSelection().isEmpty(),
                     [this](QAction* Item) { GrStatusMIClick(ActionTag(Item)); });
  }
  GrDialSMI->menuAction()->setVisible(Group && !ItemPhones(*Group).isEmpty());
  GrPropMI->setVisible(Group && Selected.size() == 1);
}

QList<QPair<QString, QString>> TContactsForm::ItemPhones(TContact& Item) const
{
  QList<QPair<QString, QString>> Phones;
  const TContactFieldList& Fields = Item.GetContactList()->GetFields();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if (Fields.Items(I)->GetType() == ftPhone)
      if (const QString Number = Item.GetField(I).trimmed(); !Number.isEmpty())
        Phones.append({Fields.Items(I)->GetName(), Number});
  return Phones;
}

void TContactsForm::GrDialSMIPopup()
{
  DialSMIPopup(GrDialSMI, GetSelectedGroup());
}

void TContactsForm::GrPropMIClick()
{
  if (TContactGroup* Group = GetSelectedGroup())
    ShowProperties(this, *Group);
}

void TContactsForm::GrStatusMIClick(int Status)
{
  // The fourth entry, the access rights of a server's vault, has no dialog of its own here.
  if (Status < 0 || Status > 2)
    return;
  ChangeSelectedGroups(true, [this, Status](const QString& Selection) {
    for (const QString& ID : SplitIDs(Selection))
      if (TZELKItem* Group = FGrView->GetGroups().FindItem(ID.toLongLong()); Group && !Group->GetReadOnly())
      {
        if (Status == 2)
          Group->SetAccess(Access::DefReadAccess);
        else
          Group->SetStatus(uint8_t(Status));
      }
  });
}

void TContactsForm::GrTagsMIPopup()
{
  QList<QStringList> SelectedTags;
  for (const QString& ID : SplitIDs(GetGroupsSelection()))
    if (TZELKItem* Group = FGrView->GetGroups().FindItem(ID.toLongLong()))
      SelectedTags << ReadTagsText(Group->GetTags());
  UpdateTagsMenu(GrTagsMI, SelectedTags, [this](QAction* Item) { GrTagsMMIClick(Item); });
}

void TContactsForm::GrTagsMMIClick(QAction* Item)
{
  const QString Tag = Item->text();
  // The menu ticks an item as it is clicked: ticked now, it was not carried before.
  const bool Add = Item->isChecked();
  ChangeSelectedGroups(false, [this, &Tag, Add](const QString& Selection) {
    if (Add)
      FGrView->GetGroups().AddTag(Tag, Selection);
    else
      FGrView->GetGroups().RemoveTag(Tag, Selection);
  });
}

void TContactsForm::GrTagsAddMIClick()
{
  QString Name;
  if (!TagProperties(this, FDB, Name) || Name.isEmpty())
    return;
  QCoreApplication::processEvents();
  ChangeSelectedGroups(false, [this, &Name](const QString& Selection) { FGrView->GetGroups().AddTag(Name, Selection); });
}

void TContactsForm::GrTagsEditMIClick(const QPoint& Pos)
{
  TContactGroup* Focused = GetSelectedGroup();
  if (!Focused)
    return;
  // The picker takes a plain comma list ("a,b").
  QString Tags = ReadTagsText(Focused->GetTags()).join(u',');
  if (!SelectTags(this, FDB, Pos, Tags))
    return;
  Tags.replace(u',', QStringLiteral(", "));
  ChangeSelectedGroups(false, [this, &Tags](const QString& Selection) { FGrView->GetGroups().SetTags(Tags, Selection); });
}

void TContactsForm::GrTagsRemoveAllMIClick()
{
  ChangeSelectedGroups(false, [this](const QString& Selection) { FGrView->GetGroups().SetTags(QString(), Selection); });
}

void TContactsForm::ChangeSelectedGroups(bool Undoable, const std::function<void(const QString& Selection)>& Change)
{
  // The list's tag operations take an empty selection for every group: never hand one on.
  const QString Selection = GetGroupsSelection();
  if (Selection.isEmpty())
    return;
  if (Undoable)
    if (TUndoStack* Stack = GetUndoStack())
      Stack->AddItems(Selection, FGrView->GetGroups(), iaModify);
  Change(Selection);
  FGrView->GetGroups().Store(false);
  GroupsVT->viewport()->update();
  UpdateContVertTable(true);
}
