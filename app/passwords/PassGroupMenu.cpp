/*
 * Builds the group tree's pop-up menu once and ties its items to the form and the shared commands.
 * The enabled and checked states are read afresh whenever the menu is about to show, so they need
 * not follow changes in between. The sort items keep no sort of their own: a click hands a field
 * number to the form, and the next showing reads the result back.
 */
#include "app/passwords/PassGroupMenu.h"

#include "app/passwords/PassCommands.h"
#include "app/passwords/PasswordsForm.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <cstdlib>

namespace
{
constexpr int EditText = /*lang*/ 228;
constexpr int DeleteText = /*lang*/ 229;
constexpr int SortByText = /*lang*/ 2310;
constexpr int NameText = /*lang*/ 405;
constexpr int LastChangedText = /*lang*/ 406;
constexpr int CreatedText = /*lang*/ 2801;
constexpr int CustomOrderText = /*lang*/ 2313;
constexpr int ShowCountText = /*lang*/ 2314;
// The form gives its sort as one signed number: the size is one of these fields, the sign the
// direction. SortCustom is 0, so the custom order has no direction.
constexpr int32_t SortName = 3, SortChanged = 2, SortCreated = 4, SortCustom = 0;
}

TPassGroupMenu::TPassGroupMenu(TPasswordsForm& Form, TPassCommands& Commands)
  : QObject(&Form), FForm(Form), FCommands(Commands)
{
  setObjectName("PassGroupMenu");
  GroupPM = new QMenu(&Form);
  GroupPM->setObjectName("GroupPM");
  GroupPM->addAction(Commands.AddGroup);
  // Edit and delete act on the tree whatever list had the focus last: the menu belongs to it.
  GrEditMI = GroupPM->addAction(QString(), this, [this] {
    FCommands.SetGroupActive(true);
    FCommands.Edit->trigger();
  });
  SetLangTag(GrEditMI, EditText);
  GrDeleteMI = GroupPM->addAction(QString(), this, [this] {
    FCommands.SetGroupActive(true);
    FCommands.GrDeleteMIClick(true);
  });
  SetLangTag(GrDeleteMI, DeleteText);
  GroupPM->addSeparator();
  GrSortMI = GroupPM->addMenu(QString());
  GrSortMI->setObjectName("GrSortMI");
  SetLangTag(GrSortMI->menuAction(), SortByText);
  auto* Sorts = new QActionGroup(GrSortMI);
  const auto SortItem = [this, Sorts](QAction*& Item, const char* Name, int Text, int32_t Field) {
    Item = GrSortMI->addAction(QString());
    Item->setObjectName(QLatin1String(Name));
    Item->setCheckable(true);
    Item->setActionGroup(Sorts);
    // Only the text's number is kept here: SortTBXMIPopup looks the caption up by it, as an arrow
    // may have to follow.
    SetActionTag(Item, Text);
    connect(Item, &QAction::triggered, this, [this, Field] { FForm.SetGroupSort(Field); });
  };
  SortItem(SortNameMI, "SortNameMI", NameText, SortName);
  SortItem(SortModifMI, "SortModifMI", LastChangedText, SortChanged);
  SortItem(SortCreatMI, "SortCreatMI", CreatedText, SortCreated);
  SortItem(SortCustomMI, "SortCustomMI", CustomOrderText, SortCustom);
  connect(GrSortMI, &QMenu::aboutToShow, this, [this] { SortTBXMIPopup(); });
  ShowNumber = GroupPM->addAction(QString(), this, [this] { FForm.ShowNumberExecute(); });
  ShowNumber->setObjectName("ShowNumber");
  ShowNumber->setCheckable(true);
  SetLangTag(ShowNumber, ShowCountText);
  GroupPM->addAction(Commands.HideGroup);
  GroupPM->addSeparator();
  GroupPM->addAction(Commands.Prop);
  connect(GroupPM, &QMenu::aboutToShow, this, [this] { GroupPMPopup(); });
  Form.GroupsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position in its viewport's coordinates, so the viewport maps it,
  // not the tree.
  connect(Form.GroupsVT, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { GroupPM->popup(FForm.GroupsVT->viewport()->mapToGlobal(Pos)); });
  SortTBXMIPopup();
}

void TPassGroupMenu::GroupPMPopup()
{
  FCommands.SetGroupActive(true);
  // Must come before Delete's state is copied below, or the item would show that of an earlier
  // update.
  FCommands.UpdateActions();
  // Null also when the focus is on the row of all entries or the one that adds a group.
  GrEditMI->setEnabled(FForm.GetSelectedGroup() != nullptr);
  GrDeleteMI->setEnabled(FCommands.Delete->isEnabled());
  ShowNumber->setChecked(Params::Passwords.ShowCount);
  SortTBXMIPopup();
}

void TPassGroupMenu::SortTBXMIPopup()
{
  const int32_t Sort = FForm.GroupSort();
  for (QAction* Item : {SortNameMI, SortModifMI, SortCreatMI, SortCustomMI})
  {
    const int32_t Field = Item == SortNameMI ? SortName : Item == SortModifMI ? SortChanged
                        : Item == SortCreatMI                                 ? SortCreated
                                                                              : SortCustom;
    // With -3, the size matches SortName, which is checked and gets the down arrow; 2 matches
    // SortChanged and gets it too.
    const bool Checked = std::abs(Sort) == Field;
    QString Caption = GetLangStr(ActionTag(Item));
    // Names read up for A to Z; dates read down for the newest first.
    if (Checked && Field != SortCustom)
    {
      const bool Up = Field == SortName ? Sort > 0 : Sort < 0;
      Caption += Up ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    }
    Item->setText(Caption);
    // Setting the check from code does not emit triggered, so SetGroupSort is not called from
    // here.
    Item->setChecked(Checked);
  }
}
