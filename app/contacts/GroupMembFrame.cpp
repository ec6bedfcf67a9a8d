/*
 * Shows a contact group's members as a sorted list and edits them through four buttons. Load binds
 * the group and sets up FView, a contact list that turns the group's member IDs into subjects to
 * show. Changes of the members go through SetMembers, which alters the group, refills the widget
 * and notifies the host. The group stays the source of truth: Select, Add and Remove start from
 * its loaded IDs, and the rows are rebuilt from them afterwards.
 */
#include "app/contacts/GroupMembFrame.h"

#include "controls/tabs/PageControl.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/LangControls.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/SelContDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int EditText = /*lang*/ 20;
constexpr int SelectText = /*lang*/ 630;
constexpr int AddText = /*lang*/ 631;
constexpr int RemoveText = /*lang*/ 632;
constexpr int PickerCaption = /*lang*/ 640;
// Each row keeps its contact's ID under this role, since sorting breaks the link between a row's
// index and the order in FView.
constexpr int ContactRole = Qt::UserRole;
}  // namespace

TGroupMembFrame::TGroupMembFrame(QWidget* Parent, TDB& DB) : QWidget(Parent), FDB(DB)
{
  setObjectName("GroupMembFrame");
  auto* Layout = new QVBoxLayout(this);
  auto* Bar = new QHBoxLayout;
  // Stores the new button in the member passed by reference and tags it with the negated text
  // number, -630 for SelectBtn.
  const auto Button = [&](QPushButton*& Slot, const char* Name, int Text) {
    Slot = new QPushButton(this);
    Slot->setObjectName(Name);
    Slot->setFlat(true);
    SetTag(Slot, -Text);
    Bar->addWidget(Slot);
  };
  Button(SelectBtn, "SelectBtn", SelectText);
  Button(AddBtn, "AddBtn", AddText);
  Button(EditBtn, "EditBtn", EditText);
  Button(RemoveBtn, "RemoveBtn", RemoveText);
  Bar->addStretch();
  Layout->addLayout(Bar);
  auto* Line = new QFrame(this);
  Line->setFrameShape(QFrame::HLine);
  Layout->addWidget(Line);
  ContactsLB = new QListWidget(this);
  ContactsLB->setObjectName("ContactsLB");
  ContactsLB->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ContactsLB->setSortingEnabled(true);
  ContactsLB->setFrameShape(QFrame::NoFrame);
  Layout->addWidget(ContactsLB, 1);
  connect(SelectBtn, &QPushButton::clicked, this, [this] { SelectBtnClick(); });
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
  connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
  connect(ContactsLB, &QListWidget::itemDoubleClicked, this, [this] { EditBtnClick(); });
  connect(ContactsLB, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
}

TGroupMembFrame::~TGroupMembFrame() = default;

void TGroupMembFrame::Load(TContactGroup* Group, bool StoreInDB)
{
  FGroup = Group;
  FStoreInDB = StoreInDB;
  // No group counts as read-only too, which keeps all four buttons disabled.
  FReadOnly = !Group || Group->GetReadOnly();
  setEnabled(Group != nullptr);
  // Made by the first Load and kept for later groups; a Load after Done makes it anew.
  if (!FView)
    FView = std::make_unique<TContactList>(FDB);
  LanguageChanged();
  UpdateContacts();
  SelectBtn->setEnabled(!FReadOnly);
  AddBtn->setEnabled(!FReadOnly);
}

void TGroupMembFrame::Done()
{
  // Without FView, UpdateContacts leaves the widget empty until Load is called again.
  FView.reset();
}

void TGroupMembFrame::SetReadOnly(bool Value)
{
  if (Value == FReadOnly)
    return;
  FReadOnly = Value;
  SelectBtn->setEnabled(!FReadOnly);
  AddBtn->setEnabled(!FReadOnly);
  UpdateButtons();
}

void TGroupMembFrame::LanguageChanged()
{
  SetLangStr(this);
  UpdateCaption();
}

void TGroupMembFrame::UpdateContacts()
{
  // Clearing deletes the old rows and with them the selection, so a caller that wants one must set
  // it again.
  ContactsLB->clear();
  // IDs are passed joined by commas, such as "3,8"; an empty group takes the other branch.
  if (FView && FGroup && !FGroup->GetLoadedContacts().isEmpty())
    FView->Load(FGroup->GetLoadedContacts().join(u','));
  else if (FView)
    FView->Clear();
  for (int i = 0; FView && i < FView->Count(); ++i)
  {
    auto* Entry = new QListWidgetItem(FView->Items(i)->FSubject);
    Entry->setData(ContactRole, qlonglong(FView->Items(i)->GetidItem()));
    ContactsLB->addItem(Entry);
  }
  UpdateButtons();
  UpdateCaption();
}

void TGroupMembFrame::UpdateButtons()
{
  EditBtn->setEnabled(!FReadOnly && !ContactsLB->selectedItems().isEmpty());
  RemoveBtn->setEnabled(EditBtn->isEnabled());
}

void TGroupMembFrame::UpdateCaption()
{
  // Only a tagged tab sheet that directly holds the frame gets a caption. Its tag is the negated
  // text number; three members add " (3)" to the text, none leaves it bare.
  auto* Sheet = dynamic_cast<TZELKTabSheet*>(parentWidget());
  if (!Sheet || Tag(Sheet) == 0)
    return;
  const QString Text = GetLangStr(-Tag(Sheet));
  const int Count = ContactsLB->count();
  Sheet->SetCaption(Count > 0 ? Text + QStringLiteral(" (%1)").arg(Count) : Text);
}

void TGroupMembFrame::SetMembers(const QStringList& IDs)
{
  if (FStoreInDB)
    FGroup->SetContacts(IDs);
  else
  {
    // The loop walks a copy, so deleting from the group cannot disturb it. With members 1,2,3 and
    // IDs 2,3,4, contact 1 is deleted, then 2, 3 and 4 are passed to AddContact.
    for (const QString& ID : QStringList(FGroup->GetLoadedContacts()))
      if (!IDs.contains(ID))
        FGroup->DeleteContact(ID);
    for (const QString& ID : IDs)
      FGroup->AddContact(ID);
  }
  UpdateContacts();
  if (OnDataChange)
    OnDataChange();
}

void TGroupMembFrame::SelectBtnClick()
{
  if (!FGroup || FReadOnly)
    return;
  QString IDs = FGroup->GetLoadedContacts().join(u',');
  if (!SelectContacts(window(), FDB, GetLangStr(PickerCaption), IDs, false))
    return;
  // Skipping empty parts makes an emptied choice an empty list, not a list with one blank ID.
  SetMembers(IDs.split(u',', Qt::SkipEmptyParts));
}

void TGroupMembFrame::AddBtnClick()
{
  if (!FGroup || FReadOnly)
    return;
  // Only the new contact's ID is carried on from this list; cancelling the editor leaves the
  // group's members as they were.
  TContactList Scratch(FDB);
  const int64_t idContact = Scratch.AddNew()->GetidItem();
  if (!EditItemModal(itContact, idContact))
    return;
  QStringList IDs = FGroup->GetLoadedContacts();
  IDs << QString::number(idContact);
  SetMembers(IDs);
  // SetMembers has rebuilt the rows, so the new contact is found by its stored ID and becomes the
  // only one selected.
  ContactsLB->clearSelection();
  for (int i = 0; i < ContactsLB->count(); ++i)
    if (ContactsLB->item(i)->data(ContactRole).toLongLong() == idContact)
      ContactsLB->item(i)->setSelected(true);
}

void TGroupMembFrame::EditBtnClick()
{
  // A double click lands here as well, so the read-only check cannot be left to the button's
  // state.
  if (const QListWidgetItem* Entry = ContactsLB->currentItem(); Entry && !FReadOnly)
    OpenItem(Entry->data(ContactRole).toLongLong());
}

void TGroupMembFrame::RemoveBtnClick()
{
  if (!FGroup || FReadOnly)
    return;
  // The IDs change in a copy that is applied once, so removing several rows gives one
  // OnDataChange.
  QStringList IDs = FGroup->GetLoadedContacts();
  for (const QListWidgetItem* Entry : ContactsLB->selectedItems())
    IDs.removeAll(QString::number(Entry->data(ContactRole).toLongLong()));
  SetMembers(IDs);
}
