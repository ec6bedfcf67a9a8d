/*
 * Runs the menus of the find box, the quick sort button and the tool bar. CreateFindMenu builds
 * the fixed items and connects them; entries that depend on the columns or on past searches are
 * filled in when their menu is about to show. A chosen search field or tool bar order goes to
 * Params::Contacts, a chosen sort to the view, and the list is updated where the choice affects
 * it. The find menu's fixed items are known by position, so a change to them in CreateFindMenu
 * needs a matching change in FindFieldsPMPopup.
 */
#include "app/contacts/ContactsForm.h"

#include "controls/CustomizeToolbar.h"
#include "controls/SearchEdit.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/ToolbarOrder.h"
#include "model/views/ContactView.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

// The find box's menu (recent searches, the field searched), the quick sort button's menu and
// the customising of the view's tool bar.

namespace
{
constexpr int AllFieldsText = /*lang*/ 208;
constexpr int FindPromptText = /*lang*/ 209;
constexpr int CreatedText = /*lang*/ 248;
constexpr int NoneText = /*lang*/ 899;
constexpr int AdvSearchText = /*lang*/ 7136;
constexpr int RecentText = /*lang*/ 7137;
constexpr int FocusSearchCommand = 701;
constexpr int RemoveText = /*lang*/ 6836;
constexpr int CustomizeText = /*lang*/ 6837;
// The group index of a button the user took off the tool bar.
constexpr int HiddenGroupIndex = 999;
// Recent, a line, all fields, a line, the advanced search: the column items go between.
constexpr int FixedFindItems = 5;
const char* const HelpContext = "HelpContext";

// The field id that a column's menu item stands for. An item without the property reads as 0, the
// value that means all fields.
int ItemHelpContext(const QAction* Item)
{
  return Item->property(HelpContext).toInt();
}
}

// Compared as text with what ToolbarOrderString returns, so it has to be written in exactly that
// form.
const QString TContactsForm::DefaultToolbarOrder = QStringLiteral("-228,-229,2,-1924");

void TContactsForm::CreateFindMenu()
{
  FindFieldsPM = new QMenu(this);
  FindFieldsPM->setObjectName("FindFieldsPM");
  RecentSMI = FindFieldsPM->addMenu(QString());
  RecentSMI->setObjectName("RecentSMI");
  SetLangTag(RecentSMI->menuAction(), RecentText);
  FindFieldsPM->addSeparator();
  FindAllFieldsMI = FindFieldsPM->addAction(QString());
  FindAllFieldsMI->setObjectName("MenuItem1");
  SetLangTag(FindAllFieldsMI, AllFieldsText);
  FindAllFieldsMI->setCheckable(true);
  // An action group is exclusive by default, so one search field is ticked at a time. The column
  // items join this same group each time the menu opens.
  FindAllFieldsMI->setActionGroup(new QActionGroup(FindFieldsPM));
  FindFieldsPM->addSeparator();
  AdvSearchMI = FindFieldsPM->addAction(QString());
  AdvSearchMI->setObjectName("AdvSearchMI");
  SetLangTag(AdvSearchMI, AdvSearchText);
  connect(AdvSearchMI, &QAction::triggered, this, [this] {
    if (OnAdvancedSearch)
      OnAdvancedSearch();
  });
  connect(FindAllFieldsMI, &QAction::triggered, this, [this] { FindPopupClick(FindAllFieldsMI); });
  connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });
  connect(RecentSMI, &QMenu::aboutToShow, this, [this] { RecentSMIPopup(); });
  FindCB->SetPopup(FindFieldsPM);
  // The menu of the box's button is reached from the keys too: Alt+Down or F4.
  FindCB->OnKeyDown = [this](TMySearchEdit*, QKeyEvent* Key) {
    // Enter after a find opens the contact it focused, as Enter in the list does; the list keeps
    // the keyboard for what comes next.
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && Key->modifiers() == Qt::NoModifier &&
        !FindCB->text().isEmpty() && !FLoading)
    {
      // The commands on contacts follow the list's focus.
      ContactsVT->setFocus();
      UpdateActions();
      // With nothing to open, the focus goes back to the box and the actions are updated once more
      // to suit it. Returning false leaves Enter to the box itself.
      if (!EditAction->isEnabled())
      {
        FindCB->setFocus();
        UpdateActions();
        return false;
      }
      EditAction->trigger();
      return true;
    }
    if ((Key->key() != Qt::Key_Down || Key->modifiers() != Qt::AltModifier) &&
        (Key->key() != Qt::Key_F4 || Key->modifiers() != Qt::NoModifier))
      return false;
    // Lines the menu's right edge up with the box's: a box 200 wide and a menu of 150 give x = 50.
    // The size hint is used because a menu that has not been shown yet has no final width.
    FindFieldsPM->popup(FindCB->mapToGlobal(QPoint(FindCB->width() - FindFieldsPM->sizeHint().width(), FindCB->height())));
    return true;
  };

  QSortPM = new QMenu(this);
  QSortPM->setObjectName("QSortPM");
  QSortBtn->setMenu(QSortPM);
  QSortBtn->setPopupMode(QToolButton::InstantPopup);
  connect(QSortPM, &QMenu::aboutToShow, this, [this] { QSortBtnPopup(); });

  // Held as a callable that can be exchanged; CustToolbarMIClick does nothing when it is empty.
  ShowToolbarDialog = [this](QToolBar* Toolbar, const QString& DefaultOrder, bool& HideText) {
    return CustomizeToolbar(Toolbar, DefaultOrder, HideText, this);
  };
  CustToolbarPM = new QMenu(this);
  CustToolbarPM->setObjectName("CustToolbarPM");
  RemoveTBItemMI = CustToolbarPM->addAction(QString());
  RemoveTBItemMI->setObjectName("RemoveTBItemMI");
  SetLangTag(RemoveTBItemMI, RemoveText);
  connect(RemoveTBItemMI, &QAction::triggered, this, [this] {
    if (auto* Item = RemoveTBItemMI->data().value<QAction*>())
      RemoveTBItemClick(Item);
  });
  QAction* Customize = CustToolbarPM->addAction(QString(), this, [this] { CustToolbarMIClick(); });
  Customize->setObjectName("CustToolbarMI");
  SetLangTag(Customize, CustomizeText);
  TopTB->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TopTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    // Has to run before the menu opens, as it decides whether the remove item shows and which
    // button it acts on.
    CustToolbarPMPopup(Pos);
    CustToolbarPM->popup(TopTB->mapToGlobal(Pos));
  });
}

// ---------------------------------------------------------------------------------------------
// The find box

void TContactsForm::FindFieldsPMPopup()
{
  const QList<QAction*> Items = FindFieldsPM->actions();
  // Three fixed items lead and two close the menu; what lies between are the columns of the last
  // opening. With 9 items, indexes 3 to 6 are deleted. Items is a copy, so it stays intact while
  // each deleted action takes itself out of the menu and the group.
  for (int I = 3; I < Items.size() - 2; ++I)
    delete Items[I];
  // Only the fixed items are left now, so index 3 is the second line, and the columns are inserted
  // before it in the view's order.
  QAction* Before = FindFieldsPM->actions()[FixedFindItems - 2];
  QActionGroup* Group = FindAllFieldsMI->actionGroup();
  for (int Column = 0; Column < FContView->GetColumnCount(); ++Column)
  {
    const int32_t idField = FContView->GetFieldID(Column);
    if (idField == TContactView::StatusField || idField == TContactView::AttachmentsField)
      continue;
    auto* Item = new QAction(FContView->GetFieldName(idField), FindFieldsPM);
    Item->setCheckable(true);
    Item->setActionGroup(Group);
    Item->setProperty(HelpContext, idField);
    SetActionTag(Item, Column);
    FindFieldsPM->insertAction(Before, Item);
    connect(Item, &QAction::triggered, this, [this, Item] { FindPopupClick(Item); });
  }
  FFilter.FindField = Params::Contacts.FindField;
  // A setting of 0 searches all fields and is not passed through FindFieldID. The item for all
  // fields is ticked by this 0, the others by their field id.
  const int32_t Field = Params::Contacts.FindField == 0 ? 0 : FFilter.FindFieldID();
  for (QAction* Item : Group->actions())
    Item->setChecked(Item == FindAllFieldsMI ? Field == 0 : ItemHelpContext(Item) == Field);
  AdvSearchMI->setVisible(static_cast<bool>(OnAdvancedSearch));
}

void TContactsForm::FindPopupClick(QAction* Item)
{
  Params::Contacts.FindField = Item == FindAllFieldsMI ? 0 : ItemHelpContext(Item);
  Item->setChecked(true);
  UpdateFindPrompt();
  // With an empty box the field makes no difference to what is listed, so the update is skipped.
  if (!FindCB->text().isEmpty())
    UpdateContacts(GetContactsSelection(false), false);
}

void TContactsForm::UpdateFindPrompt()
{
  // The menu offers only the view's columns. A field whose column is gone could not be seen or
  // chosen there, so the search goes back to all fields, in the saved setting too.
  if (Params::Contacts.FindField > 0 && FContView->FindFieldColumn(Params::Contacts.FindField) < 0)
    Params::Contacts.FindField = 0;
  FFilter.FindField = Params::Contacts.FindField;
  const int32_t idField = Params::Contacts.FindField == 0 ? 0 : FFilter.FindFieldID();
  const QString Scope = idField > 0 ? FContView->GetFieldName(idField) : GetLangStr(AllFieldsText);
  QString Prompt = GetLangStr(FindPromptText) + u' ' + Scope;
  // A command without a shortcut gives 0, and the prompt then ends with the scope.
  if (const uint16_t Key = Params::GetShortCut(FocusSearchCommand, true))
    Prompt += QStringLiteral("  <") + ShortCutToKeySequence(Key).toString(QKeySequence::NativeText) + u'>';
  FindCB->SetGrayText(Prompt);
}

void TContactsForm::RecentSMIPopup()
{
  FillRecentMenu(RecentSMI, Params::SearchHistory, MostRecentFinds, GetLangStr(NoneText),
                 [this](const QString& Text) { RecentMIClick(Text); });
}

void TContactsForm::RecentMIClick(const QString& Text)
{
  // The box's change runs the find.
  FindCB->setText(Text);
  AddToHistory(Params::SearchHistory, Text);
  FindCB->SetListItems(Params::SearchHistory);
}

// ---------------------------------------------------------------------------------------------
// The quick sort button

void TContactsForm::QSortBtnPopup()
{
  QSortPM->clear();
  const int32_t Sort = FContView->GetSortField();
  for (int Column = 0; Column < FContView->GetColumnCount(); ++Column)
  {
    const int32_t idField = FContView->GetFieldID(Column);
    if (idField != 1 && idField != 2 && idField != 5 && idField != 21 && idField != TContactView::CreatedField)
      continue;
    const bool Created = idField == TContactView::CreatedField;
    QString Caption = Created ? GetLangStr(CreatedText) : FContView->GetFieldName(idField);
    // The creation time sorts newest first only.
    int32_t Tag = Created ? -idField : idField;
    // The sign of the sort field is the direction and its absolute value the field. With Sort at
    // 2, item 2 is ticked, shows the up arrow and carries -2; once picked, it shows the down arrow
    // and carries 2 again.
    const bool Current = std::abs(Sort) == idField;
    if (Current && !Created)
    {
      Caption += Sort < 0 ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191");
      // Picked again, the same field sorts the other way.
      Tag = -Sort;
    }
    QAction* Item = QSortPM->addAction(Caption);
    Item->setCheckable(true);
    Item->setChecked(Current);
    SetActionTag(Item, Tag);
    connect(Item, &QAction::triggered, this, [this, Tag] { QSortMIClick(Tag); });
  }
}

void TContactsForm::QSortMIClick(int32_t SortField)
{
  // The new sort has to be in the view before StoreColumns saves the view's state and the list is
  // updated from it.
  FContView->SetSortField(SortField);
  StoreColumns();
  UpdateQSortBtn();
  UpdateContacts(GetContactsSelection(false), false);
}

// ---------------------------------------------------------------------------------------------
// The tool bar

void TContactsForm::CustToolbarPMPopup(const QPoint& Pos)
{
  // The add button and the line after it stay.
  QAction* Item = TopTB->actionAt(Pos);
  const int Index = Item ? static_cast<int>(TopTB->actions().indexOf(Item)) : -1;
  // Indexes 0 and 1 are the add button and its line. A click beside the buttons gives no action
  // and index -1, so nothing can be removed there.
  const bool Removable = Item && !Item->isSeparator() && Index >= 2;
  RemoveTBItemMI->setVisible(Removable);
  // Null is stored when nothing may be removed, so the button of an earlier click does not stay
  // behind as the target.
  RemoveTBItemMI->setData(QVariant::fromValue(Removable ? Item : nullptr));
}

void TContactsForm::RemoveTBItemClick(QAction* Item)
{
  // Only the size of the group index marks a button as hidden; its sign is kept. An index of -5
  // becomes -999, and 5 becomes 999.
  SetActionGroupIndex(Item, ActionGroupIndex(Item) < 0 ? -HiddenGroupIndex : HiddenGroupIndex);
  Item->setVisible(false);
  // Taken out and added again, the hidden button moves to the end and no longer sits between the
  // visible ones when the order is read.
  TopTB->removeAction(Item);
  TopTB->addAction(Item);
  StoreToolbarOrder();
}

void TContactsForm::CustToolbarMIClick()
{
  bool HideText = false;
  // A cancelled dialog ends here, and the saved order stays as it was.
  if (!ShowToolbarDialog || !ShowToolbarDialog(TopTB, DefaultToolbarOrder, HideText))
    return;
  StoreToolbarOrder();
}

void TContactsForm::StoreToolbarOrder()
{
  // The order is read from the tool bar itself, so callers have to finish moving and hiding
  // buttons before they call this.
  const QString Order = ToolbarOrderString(TopTB);
  Params::Contacts.MainToolbarOrder = Order == DefaultToolbarOrder ? QString() : Order;
}
