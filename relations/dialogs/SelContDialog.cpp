/*
 * Lets the user put together a list of contact ids by moving entries from a filtered list on the
 * left to an ordered one on the right. FSelContacts holds the chosen ids between refills:
 * UpdateContacts rebuilds both lists, the right one from those ids alone, and OKBtnClick writes
 * the right list back into them. A change of the right list therefore has to be followed by
 * OKBtnClick before the next refill, or it is lost. The menu handlers run the contact editor or a
 * deletion and then refill. SelectContacts wraps all this in one modal call.
 */
#include "relations/dialogs/SelContDialog.h"

#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/LangControls.h"
#include "model/types/ContactList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

namespace
{
constexpr int EditText = /*lang*/ 102;
constexpr int AddText = /*lang*/ 134;
constexpr int FindText = /*lang*/ 200;
constexpr int DeleteText = /*lang*/ 221;
constexpr int AllContactsText = /*lang*/ 237;
constexpr int AllListText = /*lang*/ 641;
constexpr int ChosenListText = /*lang*/ 642;
constexpr int GroupText = /*lang*/ 1924;
constexpr int DeleteForGoodText = /*lang*/ 203;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int ContactRole = Qt::UserRole;

// No entry gives 0, which EditMIClick takes as nothing to edit.
int64_t ContactOf(const QListWidgetItem* Entry)
{
  return Entry ? Entry->data(ContactRole).toLongLong() : 0;
}

// The entry carries the id and no pointer to the contact, so it stays usable after the view it was
// made from is loaded again.
QListWidgetItem* NewEntry(const TContact& Contact)
{
  auto* Entry = new QListWidgetItem(Contact.FSubject);
  Entry->setData(ContactRole, qlonglong(Contact.GetidItem()));
  Entry->setToolTip(const_cast<TContact&>(Contact).GetFullText());
  return Entry;
}

// Whether one of the contact's fields shows the text, case ignored.
bool Matches(const TContact& Contact, const TContactFieldList& Fields, const QString& Find)
{
  // An empty find text lets every contact through, even one whose fields are all empty.
  if (Find.isEmpty())
    return true;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    if (Contact.GetField(i).contains(Find, Qt::CaseInsensitive))
      return true;
  return false;
}

// One field that is an address after trimming is enough; only the enabled fields are looked at.
bool HasEmail(const TContact& Contact, const TContactFieldList& Fields)
{
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    if (IsEmail(Contact.GetField(i).trimmed()))
      return true;
  return false;
}
}  // namespace

TSelContDialog::TSelContDialog(QWidget* Owner, TDB& DB, bool ForMail) : TParentModalForm(Owner), FDB(DB), FForMail(ForMail)
{
  setObjectName("SelContDialog");
  GroupCB = new QComboBox(this);
  GroupCB->setObjectName("GroupCB");
  FindEd = new QLineEdit(this);
  FindEd->setObjectName("FindEd");
  FindEd->setClearButtonEnabled(true);
  AllContactsLB = new QListWidget(this);
  AllContactsLB->setObjectName("AllContactsLB");
  SelContactsLB = new QListWidget(this);
  SelContactsLB->setObjectName("SelContactsLB");
  for (QListWidget* List : {AllContactsLB, SelContactsLB})
  {
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List, &QWidget::customContextMenuRequested, this, [this, List](const QPoint& At) {
      // The menu is shared by both lists, so its actions are set for the list under the mouse
      // before it opens.
      SelContPMPopup(List);
      SelContPM->popup(List->viewport()->mapToGlobal(At));
    });
  }
  SelectBtn = new QPushButton(QStringLiteral("->"), this);
  SelectBtn->setObjectName("SelectBtn");
  UnselBtn = new QPushButton(QStringLiteral("<-"), this);
  UnselBtn->setObjectName("UnselBtn");
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  SelContPM = new QMenu(this);
  EditMI = SelContPM->addAction(QString());
  SetTag(EditMI, -EditText);
  AddMI = SelContPM->addAction(QString());
  SetTag(AddMI, -AddText);
  DeleteMI = SelContPM->addAction(QString());
  SetTag(DeleteMI, -DeleteText);

  auto* Grid = new QGridLayout(this);
  auto* Top = new QHBoxLayout;
  Top->addWidget(NewLangLabel(this, GroupText, GroupCB));
  Top->addWidget(GroupCB, 1);
  Top->addWidget(NewLangLabel(this, FindText, FindEd));
  Top->addWidget(FindEd, 1);
  Grid->addLayout(Top, 0, 0, 1, 3);
  Grid->addWidget(NewLangLabel(this, AllListText, AllContactsLB), 1, 0);
  Grid->addWidget(NewLangLabel(this, ChosenListText, SelContactsLB), 1, 2);
  Grid->addWidget(AllContactsLB, 2, 0);
  auto* Moves = new QVBoxLayout;
  Moves->addStretch();
  Moves->addWidget(SelectBtn);
  Moves->addWidget(UnselBtn);
  Moves->addStretch();
  Grid->addLayout(Moves, 2, 1);
  Grid->addWidget(SelContactsLB, 2, 2);
  Grid->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}), 3, 0, 1, 3);
  resize(505, 427);

  connect(SelectBtn, &QPushButton::clicked, this, [this] { SelectBtnClick(); });
  connect(UnselBtn, &QPushButton::clicked, this, [this] { UnselBtnClick(); });
  connect(AllContactsLB, &QListWidget::itemDoubleClicked, this, [this] { SelectBtnClick(); });
  connect(SelContactsLB, &QListWidget::itemDoubleClicked, this, [this] { UnselBtnClick(); });
  connect(FindEd, &QLineEdit::textChanged, this, [this] { UpdateContacts(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); }, Qt::DirectConnection);
  connect(EditMI, &QAction::triggered, this, [this] { EditMIClick(); });
  connect(AddMI, &QAction::triggered, this, [this] { AddMIClick(); });
  connect(DeleteMI, &QAction::triggered, this, [this] { DeleteMIClick(); });

  // Typed without the mouse: the find box first, then the found contacts, the arrows between the
  // lists and the chosen ones, as the eye goes from left to right.
  setTabOrder(GroupCB, FindEd);
  setTabOrder(FindEd, AllContactsLB);
  setTabOrder(AllContactsLB, SelectBtn);
  setTabOrder(SelectBtn, UnselBtn);
  setTabOrder(UnselBtn, SelContactsLB);
  setTabOrder(SelContactsLB, OKBtn);
  setTabOrder(OKBtn, CancelBtn);
  FindEd->setFocus();
  // Two views, because the left one may be narrowed to a group's members while the right one has
  // to find chosen contacts outside that group as well.
  FContView = std::make_unique<TContactList>(FDB);
  FSelContView = std::make_unique<TContactList>(FDB);
  FillGroups();
  // Connected only after FillGroups: the first entry added to an empty combo box changes its
  // index, which would load and fill the lists before SetIDs has given the chosen ids.
  connect(GroupCB, &QComboBox::currentIndexChanged, this, [this] { UpdateContacts(); });
  SetLangStr(this);
}

TSelContDialog::~TSelContDialog() = default;

// The result holds the list's own pointers, not copies, so it is of use only as long as Groups
// keeps its items. Groups of equal name stay in the list's order.
std::vector<TContact*> GroupsByName(const TContactList& Groups)
{
  std::vector<TContact*> Sorted;
  for (int i = 0; i < Groups.Count(); ++i)
    Sorted.push_back(Groups.Items(i));
  std::stable_sort(Sorted.begin(), Sorted.end(), [](const TContact* A, const TContact* B) {
    return QString::localeAwareCompare(A->FSubject, B->FSubject) < 0;
  });
  return Sorted;
}

void TSelContDialog::FillGroups()
{
  // The id 0 marks the entry for all contacts; UpdateContacts tests for it.
  GroupCB->addItem(GetLangStr(AllContactsText), qlonglong(0));
  FGroups = std::make_unique<TContactList>(FDB, 0, false, true);
  FGroups->LoadAll();
  for (TContact* Group : GroupsByName(*FGroups))
  {
    // The indent shows the level: 4 spaces at level 0, 12 at level 2.
    GroupCB->addItem(QString(4 + 4 * Group->GetLevel(), u' ') + Group->FSubject, qlonglong(Group->GetidItem()));
  }
  GroupCB->setCurrentIndex(0);
}

// Blanks around an id and empty pieces are dropped: "5, 7,,9" becomes 5, 7 and 9, in that order.
void TSelContDialog::SetIDs(const QString& IDs)
{
  FSelContacts = IDs.split(u',', Qt::SkipEmptyParts);
  for (QString& ID : FSelContacts)
    ID = ID.trimmed();
  UpdateContacts();
}

void TSelContDialog::UpdateContacts()
{
  // The left view is loaded again on each call, so a contact just edited, added or deleted shows
  // its present state.
  const int64_t idGroup = GroupCB->currentData().toLongLong();
  if (idGroup != 0)
    FContView->LoadGroups(QString::number(idGroup));
  else
    FContView->LoadAll();
  const QString Find = FindEd->text().trimmed();
  AllContactsLB->setUpdatesEnabled(false);
  AllContactsLB->clear();
  // A contact without a subject is not offered on the left. The right list has no such test, nor
  // does the find text narrow it.
  for (int i = 0; i < FContView->Count(); ++i)
    if (const TContact* Contact = FContView->Items(i); !Contact->FSubject.isEmpty() && Matches(*Contact, FContView->GetFields(), Find))
      AllContactsLB->addItem(NewEntry(*Contact));
  // Only the left list is sorted; the right one keeps the order of FSelContacts, which is the
  // order handed back to the caller.
  AllContactsLB->sortItems();
  AllContactsLB->setUpdatesEnabled(true);
  // Holds all contacts whatever the group, as the right list and the colouring of both lists look
  // their ids up here. An id that finds no contact gets no entry, and the next OKBtnClick then
  // drops it from FSelContacts.
  FSelContView->LoadAll();
  SelContactsLB->setUpdatesEnabled(false);
  SelContactsLB->clear();
  for (const QString& ID : FSelContacts)
    if (TZELKItem* Found = FSelContView->FindItem(ID.toLongLong()))
      SelContactsLB->addItem(NewEntry(*static_cast<TContact*>(Found)));
  SelContactsLB->setUpdatesEnabled(true);
  // In mail mode a contact without an address to write to stands out in red.
  if (FForMail)
    for (QListWidget* List : {AllContactsLB, SelContactsLB})
      for (int i = 0; i < List->count(); ++i)
        if (auto* Contact = static_cast<TContact*>(FSelContView->FindItem(ContactOf(List->item(i))));
            Contact && !HasEmail(*Contact, FSelContView->GetFields()))
          List->item(i)->setForeground(QColor(255, 0, 0));
}

void TSelContDialog::SelectBtnClick()
{
  for (QListWidgetItem* Entry : AllContactsLB->selectedItems())
  {
    // Compared by id, so two contacts of the same name can both be chosen while a contact already
    // on the right is not added twice.
    bool Held = false;
    for (int i = 0; i < SelContactsLB->count() && !Held; ++i)
      Held = ContactOf(SelContactsLB->item(i)) == ContactOf(Entry);
    // The clone takes the id, the tooltip and the red colour along; the left list keeps its own
    // entry.
    if (!Held)
      SelContactsLB->addItem(Entry->clone());
  }
  // Stores the new choice only, without closing the dialog; otherwise typing in the find box would
  // refill the right list without it.
  OKBtnClick();
}

void TSelContDialog::UnselBtnClick()
{
  // Deleting an entry also takes it out of its list widget.
  qDeleteAll(SelContactsLB->selectedItems());
  OKBtnClick();
}

// Rebuilds the ids from the right list, top to bottom. Besides the OK button, both move buttons
// and SelectContacts call it.
void TSelContDialog::OKBtnClick()
{
  FSelContacts.clear();
  for (int i = 0; i < SelContactsLB->count(); ++i)
    FSelContacts << QString::number(ContactOf(SelContactsLB->item(i)));
}

void TSelContDialog::SelContPMPopup(QListWidget* List)
{
  // Remembered for EditMIClick, which runs later and has no other way to know which list the menu
  // was opened on.
  FMenuList = List;
  // Editing needs exactly one selected entry. Adding and deleting are offered on the left list
  // only.
  EditMI->setEnabled(List->count() > 0 && List->selectedItems().size() == 1);
  DeleteMI->setEnabled(List->count() > 0);
  AddMI->setVisible(List == AllContactsLB);
  DeleteMI->setVisible(List == AllContactsLB);
}

// Leaves the list as it is when the contact is not in it, for instance when an edit made it fall
// out of the find text.
void TSelContDialog::MakeCurrent(QListWidget& List, int64_t idContact)
{
  for (int i = 0; i < List.count(); ++i)
    if (ContactOf(List.item(i)) == idContact)
    {
      List.setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
      return;
    }
}

void TSelContDialog::EditMIClick()
{
  QListWidget* List = FMenuList ? FMenuList : AllContactsLB;
  // The id is read before UpdateContacts, which destroys the entry it comes from.
  const int64_t idContact = ContactOf(List->currentItem());
  if (idContact == 0 || !EditItemModal(itContact, idContact))
    return;
  UpdateContacts();
  MakeCurrent(*List, idContact);
}

void TSelContDialog::AddMIClick()
{
  // A new contact's id, which the editor creates the contact under; nothing stays behind when
  // the editor is cancelled.
  TContactList Scratch(FDB);
  const int64_t idContact = Scratch.AddNew()->GetidItem();
  if (!EditItemModal(itContact, idContact))
    return;
  UpdateContacts();
  // If the group or the find text hides the new contact, MakeCurrent finds nothing and no row
  // stays selected.
  AllContactsLB->clearSelection();
  MakeCurrent(*AllContactsLB, idContact);
}

void TSelContDialog::DeleteMIClick()
{
  // Collected as ids first, since the refill after the deletion destroys the entries. With nothing
  // selected the user is not asked.
  QStringList IDs;
  for (QListWidgetItem* Entry : AllContactsLB->selectedItems())
    IDs << QString::number(ContactOf(Entry));
  if (IDs.isEmpty())
    return;
  // Final in this edition, so asked first.
  if (PromptMessageBox(GetLangStr(DeleteForGoodText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  FContView->DeleteItems(IDs.join(u','), false, false);
  UpdateContacts();
}

bool SelectContacts(QWidget* Owner, TDB& DB, const QString& Caption, QString& IDs, bool ForMail)
{
  TSelContDialog Dialog(Owner, DB, ForMail);
  Dialog.setWindowTitle(Caption);
  Dialog.SetIDs(IDs);
  if (Dialog.ShowParentModal() != IDOK)
    return false;
  // Takes the ids from the right list once more, so that the result is what the list shows at that
  // moment. On Cancel the caller's IDs stay untouched, but a deletion made from the menu is not
  // taken back.
  Dialog.OKBtnClick();
  IDs = Dialog.IDs();
  return true;
}
