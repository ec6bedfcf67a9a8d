/*
 * Builds the tool bar over the passwords view and lets the user rearrange it. The constructor puts
 * every button on the bar first and only then applies the order held in Params, falling back to
 * DefaultOrder when none is held. Removing a button or accepting the customising dialog changes
 * the bar itself; the new order is then read from the bar and written back to Params. The tags set
 * on the movable buttons link the two, since the order strings are made of them.
 */
#include "app/passwords/PassToolbar.h"

#include "controls/LetterBar.h"
#include "app/passwords/PassCommands.h"
#include "app/passwords/PassFindFilters.h"
#include "app/passwords/PasswordsForm.h"
#include "controls/CustomizeToolbar.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ToolbarOrder.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

namespace
{
constexpr int NewEntryText = /*lang*/ 6830;
// The numbers of the movable buttons, from here to LayoutText, stand negated in DefaultOrder:
// changing one means changing it there too, and orders already stored would still name the old
// one.
constexpr int EditText = /*lang*/ 6807;
constexpr int DeleteText = /*lang*/ 6808;
constexpr int CopyUserNameText = /*lang*/ 6809;
constexpr int CopyPasswordText = /*lang*/ 6810;
constexpr int AutoTypeText = /*lang*/ 6831;
constexpr int FilterText = /*lang*/ 1924;
constexpr int LayoutText = /*lang*/ 6042;
constexpr int RemoveText = /*lang*/ 6836;
constexpr int CustomizeText = /*lang*/ 6837;
constexpr int LayoutItemsText = /*lang*/ 6838;  // details below | details right | list
constexpr int ViewLettersText = /*lang*/ 7138;
constexpr int FirstGroup = 3;
constexpr int HiddenGroup = 999;
}

TPassToolbar::TPassToolbar(TPasswordsForm& Form, TPassCommands& Commands) : QObject(&Form), FForm(Form)
{
  setObjectName(QStringLiteral("PassToolbar"));
  TopTB = new QToolBar(&Form);
  TopTB->setObjectName(QStringLiteral("TopTB"));
  TopTB->setContextMenuPolicy(Qt::CustomContextMenu);
  if (auto* Layout = qobject_cast<QVBoxLayout*>(Form.layout()))
    Layout->insertWidget(0, TopTB);

  AddBtn = TopTB->addAction(QString(), this, [this] {
    // Looked up at the click, so the handler may be set after construction; without one the button
    // does nothing.
    if (OnAdd)
      OnAdd();
  });
  SetLangTag(AddBtn, NewEntryText);
  AddBtn->setObjectName(QStringLiteral("AddBtn"));
  // The add button and this separator take places 0 and 1, which CustToolbarPMPopup counts on.
  TopTB->addSeparator();

  // The movable buttons carry minus the number of their caption as their tag.
  const auto Movable = [this](QAction* Action, int Text) {
    SetLangTag(Action, Text);
    SetActionTag(Action, -Text);
    SetActionGroupIndex(Action, FirstGroup);
    TopTB->addAction(Action);
    return Action;
  };
  // A command's button runs it and is enabled as it is, from the start.
  const auto Command = [this, &Movable](QAction* Source, int Text) {
    // The bar gets an action of its own, so that its tag, group and visibility can change without
    // touching the command, which other menus show too.
    QAction* Button = Movable(new QAction(this), Text);
    Button->setEnabled(Source->isEnabled());
    connect(Button, &QAction::triggered, Source, &QAction::trigger);
    // The signal tells only of later changes, hence the copy of the state above.
    connect(Source, &QAction::enabledChanged, Button, &QAction::setEnabled);
    return Button;
  };
  EditBtn = Command(Commands.Edit, EditText);
  EditBtn->setObjectName(QStringLiteral("EditBtn"));
  DeleteBtn = Command(Commands.Delete, DeleteText);
  DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
  Command(Commands.CopyUsername, CopyUserNameText);
  Command(Commands.CopyPassword, CopyPasswordText);
  Command(Commands.AutoType, AutoTypeText);
  FilterMenu = new QMenu(&Form);
  FilterMenu->setObjectName(QStringLiteral("FilterMenu"));
  Movable(FilterMenu->menuAction(), FilterText);
  if (Form.FindFilters)
    Form.FindFilters->FillFilterMenu(FilterMenu);
  LayoutMenu = new QMenu(&Form);
  LayoutMenu->setObjectName(QStringLiteral("LayoutMenu"));
  Movable(LayoutMenu->menuAction(), LayoutText);
  auto* Layouts = FLayouts = new QActionGroup(LayoutMenu);
  for (const auto Value : {TPasswordsForm::lyDetailsBelow, TPasswordsForm::lyDetailsRight, TPasswordsForm::lyList})
  {
    QAction* Item = LayoutMenu->addAction(QString());
    Item->setCheckable(true);
    // The value has two readers: the menu checks the item whose value is the form's layout, and
    // LanguageChanged picks the caption by it. The enum's values must therefore fit the order of
    // the parts in LayoutItemsText.
    Item->setData(static_cast<int>(Value));
    Layouts->addAction(Item);
    connect(Item, &QAction::triggered, this, [this, Value] { FForm.SetLayout(Value); });
  }
  LayoutMenu->addSeparator();
  ViewLetters = LayoutMenu->addAction(QString());
  SetLangTag(ViewLetters, ViewLettersText);
  ViewLetters->setObjectName(QStringLiteral("ViewLetters"));
  ViewLetters->setCheckable(true);
  connect(ViewLetters, &QAction::triggered, this, [this] { FForm.LetterBar->ViewLettersExecute(); });
  // The way back to a hidden group tree, whose own menu cannot be reached then.
  LayoutMenu->addAction(Commands.HideGroup);
  // The checks are read from the form at each opening, so a layout or letter bar switched
  // elsewhere shows correctly.
  connect(LayoutMenu, &QMenu::aboutToShow, this, [this, Layouts] {
    for (QAction* Item : Layouts->actions())
      Item->setChecked(Item->data().toInt() == FForm.Layout());
    ViewLetters->setChecked(FForm.LetterBar->ViewLettersChecked());
  });
  for (QAction* Menu : {FilterMenu->menuAction(), LayoutMenu->menuAction()})
    if (auto* Button = qobject_cast<QToolButton*>(TopTB->widgetForAction(Menu)))
      Button->setPopupMode(QToolButton::InstantPopup);

  CustToolbarPM = new QMenu(&Form);
  CustToolbarPM->setObjectName(QStringLiteral("CustToolbarPM"));
  RemoveTBItem = CustToolbarPM->addAction(QString());
  SetLangTag(RemoveTBItem, RemoveText);
  connect(RemoveTBItem, &QAction::triggered, this, [this] {
    if (auto* Item = RemoveTBItem->data().value<QAction*>())
      RemoveTBItemClick(Item);
  });
  CustToolbarMI = CustToolbarPM->addAction(QString(), this, [this] { CustToolbarMIClick(); });
  SetLangTag(CustToolbarMI, CustomizeText);
  connect(TopTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    // Must run before the menu shows: it decides whether "remove" is offered and for which button.
    CustToolbarPMPopup(Pos);
    CustToolbarPM->popup(TopTB->mapToGlobal(Pos));
  });
  // Needs all the buttons on the bar. The layout items have no captions until LanguageChanged
  // gives them theirs.
  ApplyOrder();
  LanguageChanged();
  connect(&Form, &TPasswordsForm::LanguageSwitched, this, [this] { LanguageChanged(); });
}

void TPassToolbar::LanguageChanged()
{
  for (QAction* Item : FLayouts->actions())
    Item->setText(GetLangSubStr(LayoutItemsText, Item->data().toInt()));
}

void TPassToolbar::ApplyOrder()
{
  const QString& Order = Params::Passwords.MainToolbarOrder;
  OrderToolbar(TopTB, Order.isEmpty() ? DefaultOrder : Order);
  TopTB->setToolButtonStyle(Params::Passwords.MainToolbarHideText ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
}

void TPassToolbar::CustToolbarPMPopup(const QPoint& Pos)
{
  QAction* Item = TopTB->actionAt(Pos);
  const int Index = Item ? static_cast<int>(TopTB->actions().indexOf(Item)) : -1;
  // Over empty space there is no item and the index is -1. The first movable button stands at 2 or
  // later; separators among the buttons are ruled out by the check before.
  const bool Removable = Item && !Item->isSeparator() && Index >= 2;
  RemoveTBItem->setVisible(Removable);
  // A null target replaces that of an earlier opening, and the handler of "remove" ignores null.
  RemoveTBItem->setData(QVariant::fromValue(Removable ? Item : nullptr));
}

void TPassToolbar::RemoveTBItemClick(QAction* Item)
{
  // The sign of the group index is kept: 3 becomes 999, and -3 becomes -999.
  SetActionGroupIndex(Item, ActionGroupIndex(Item) < 0 ? -HiddenGroup : HiddenGroup);
  Item->setVisible(false);
  // Taking the action off the bar does not delete it; adding it again puts it last, and the order
  // is read only after that.
  TopTB->removeAction(Item);
  TopTB->addAction(Item);
  StoreOrder(ToolbarOrderString(TopTB));
}

void TPassToolbar::CustToolbarMIClick()
{
  // The dialog works on a copy, so cancelling leaves the setting as it was.
  bool HideText = Params::Passwords.MainToolbarHideText;
  if (!CustomizeToolbar(TopTB, DefaultOrder, HideText, &FForm))
    return;
  Params::Passwords.MainToolbarHideText = HideText;
  // Both settings must be stored before ApplyOrder, which reads them back from Params.
  StoreOrder(ToolbarOrderString(TopTB));
  ApplyOrder();
}

void TPassToolbar::StoreOrder(const QString& Order)
{
  // ApplyOrder reads an empty order as DefaultOrder, so a bar put back to the default follows
  // later changes of it.
  Params::Passwords.MainToolbarOrder = Order == DefaultOrder ? QString() : Order;
}
