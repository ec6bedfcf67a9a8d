/*
 * Turns a click on an index letter into a jump to a matching contact, and ties checkable menu
 * items to the bars they show or hide. The clicked letter is matched against the first characters
 * of the field the list is sorted by, and the row found becomes the current one. The menu items
 * change the state, and UpdateViewActions then reads it back into the check marks. CreateLetters
 * has to run before CreateViewItems, which already asks BtnPan for its state.
 */
#include "app/contacts/ContactsForm.h"

#include "controls/LetterBar.h"
#include "controls/ToolBarFit.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "model/types/Contact.h"
#include "model/views/ContactView.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>

#include <cstdlib>

// The letter index left of the contacts list and the View items that show the view's bars.

namespace
{
constexpr int LetterIndexText = /*lang*/ 7138;
constexpr int QuickFilterBarText = /*lang*/ 8577;
constexpr int NewContactRowText = /*lang*/ 18902;
constexpr int ContactsViewGroup = ((Params::mContacts + 1) << 8) | 2;
}

void TContactsForm::CreateLetters(QWidget* Parent)
{
  Splitter3 = new QSplitter(Qt::Horizontal, Parent);
  Splitter3->setObjectName("Splitter3");
  Splitter3->setChildrenCollapsible(true);
  BtnPan = new TLetterBar(Params::Contacts.LettersLangs, Params::Contacts.ShowLetters, Splitter3);
  Splitter3->addWidget(BtnPan);
  BtnPan->setVisible(Params::Contacts.ShowLetters);
  BtnPan->OnLetter = [this](QChar Letter) { OnLetterBtnClick(Letter); };
}

void TContactsForm::OnLetterBtnClick(QChar Letter)
{
  // A running fill clears and rebuilds the rows, so a node picked now could be gone a moment
  // later.
  if (FLoading)
    return;
  const int32_t Sort = FContView->GetSortField();
  // Newest first has no letters to go by.
  if (SplitMode() == ModeCards && std::abs(Sort) == TContactView::CreatedField)
    return;
  // The sign carries only the direction: 5 and -5 read the same field, and JumpIndex gets the
  // direction as Sort > 0.
  const int32_t idField = std::abs(Sort);
  std::vector<TTreeNode*> Rows;
  const auto& Children = ContactsVT->Model().Root().Children;
  Rows.reserve(Children.size());
  // The new-contact row is left out, so an index into Rows can differ from the row in the tree:
  // with that row on top, index 0 is the tree's second row. The target is therefore looked up by
  // node.
  for (const auto& Node : Children)
    if (Node->Kind == 0)
      Rows.push_back(Node.get());
  const int Index = TLetterBar::JumpIndex(
    int(Rows.size()),
    [this, &Rows, idField](int Row) {
      const QString Text = NodeContact(Rows[size_t(Row)])->GetFieldByID(idField);
      return Text.isEmpty() ? QChar() : Text.front();
    },
    Letter, Sort > 0);
  if (Index < 0)
    return;
  const QModelIndex Target = ContactsVT->Model().IndexOf(Rows[size_t(Index)]);
  ContactsVT->selectionModel()->clearSelection();
  ContactsVT->setFocus();
  ContactsVT->scrollTo(Target, QAbstractItemView::PositionAtCenter);
  ContactsVT->selectionModel()->setCurrentIndex(Target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TContactsForm::CreateViewItems(QMenu* View)
{
  const auto Add = [this, View](const char* Name, int Text, auto Slot) {
    QAction* Item = View->addAction(QString(), this, Slot);
    Item->setObjectName(Name);
    Item->setCheckable(true);
    SetLangTag(Item, Text);
    SetActionGroupIndex(Item, ContactsViewGroup);
    return Item;
  };
  ViewLettersAction = Add("ViewLetters", LetterIndexText, [this] {
    BtnPan->ViewLettersExecute();
    UpdateViewActions();
  });
  QFBarAction = Add("QuickFilterBarMI", QuickFilterBarText, [this](bool On) {
    Params::Contacts.QuickFilterBar = On;
    UpdateContSplit();
  });
  QuickAddBarAction = Add("QuickAddBar", NewContactRowText, [this] { QuickAddBarExecute(); });
  connect(View, &QMenu::aboutToShow, this, [this] { UpdateViewActions(); });
  // All three actions must exist by now, as UpdateViewActions dereferences each.
  UpdateViewActions();
}

void TContactsForm::UpdateViewActions()
{
  ViewLettersAction->setChecked(BtnPan->ViewLettersChecked());
  const bool Cards = SplitMode() == ModeCards;
  QFBarAction->setEnabled(Cards);
  // Outside the cards mode the mark is cleared but the setting stays. setChecked does not emit
  // triggered, so no slot runs from here.
  QFBarAction->setChecked(Cards && Params::Contacts.QuickFilterBar);
  QuickAddBarAction->setChecked(Params::Contacts.QuickAdd);
}

void TContactsForm::QuickAddBarExecute()
{
  // Comes before NewAddNewContact, which replaces the pending contact.
  CommitAddNew(false);
  Params::Contacts.QuickAdd = !Params::Contacts.QuickAdd;
  NewAddNewContact();
  // The list gets or loses its own new-contact row only when it is filled again.
  UpdateContacts(GetContactsSelection(false), true);
  UpdateViewActions();
}

void TContactsForm::QuickFilterTBResize()
{
  ToolBarRisize(*QuickFilterPan, QList<QAction*>(std::begin(QFActions), std::end(QFActions)));
}
