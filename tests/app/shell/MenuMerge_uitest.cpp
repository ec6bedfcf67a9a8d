#include "app/shell/MenuMerge.h"

#include "foundation/ui/MenuItems.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{
// "-" stands for a separator; other names become items of that object name. The items of a
// module menu carry its group index, as a view's designer gives them.
QMenu* AddMenu(QMenuBar* bar, const QString& name, int groupIndex, const QStringList& items)
{
  auto* menu = new QMenu(name, bar);
  menu->setObjectName(name);
  SetActionGroupIndex(menu->menuAction(), groupIndex);
  for (const QString& item : items)
  {
    QAction* action = item == "-" ? menu->addSeparator() : menu->addAction(item);
    action->setObjectName(item);
    if (groupIndex >= 256)
      SetActionGroupIndex(action, groupIndex);
  }
  bar->addMenu(menu);
  return menu;
}

QStringList Names(const QList<QAction*>& actions, bool visibleOnly = false)
{
  QStringList names;
  for (QAction* action : actions)
    if (!visibleOnly || action->isVisible())
      names << (action->menu() ? action->menu()->objectName() : action->objectName());
  return names;
}

// The general menus as the main window makes them.
struct TMainBar
{
  TMainBar()
  {
    AddMenu(&Bar, "File", 0, {"Open", "Exit"});
    AddMenu(&Bar, "View", 2, {"Grid"});
    AddMenu(&Bar, "Tools", 6, {"Options"});
    AddMenu(&Bar, "Help", 7, {"About"});
  }
  QMenu* Menu(const QString& name) { return Bar.findChild<QMenu*>(name); }
  QMenuBar Bar;
};

// The passwords view is module 6: its items carry (6 + 1) shl 8 plus the group.
constexpr int Passwords = 7 << 8;
}

TEST(MenuMerge, ModuleMenusJoinTheGeneralMenusBySeparatorOrBecomeTopMenus)
{
  struct TCase
  {
    const char* Name;
    int Group;
    QStringList Items;
    QStringList Top;          // the main bar's top menus afterwards
    const char* Joined;       // the general menu that takes the items, or none
    QStringList JoinedItems;  // that menu's items afterwards
  };
  const TCase cases[] = {
    {"FirstSeparator",
     Passwords | 0,
     {"-", "Print", "Export"},
     {"File", "View", "Tools", "Help"},
     "File",
     {"Open", "Exit", "-", "Print", "Export"}},
    {"LastSeparator",
     Passwords | 6,
     {"Generator", "Check", "-"},
     {"File", "View", "Tools", "Help"},
     "Tools",
     {"Generator", "Check", "-", "Options"}},
    {"NoSeparator", Passwords | 3, {"Entry", "Group"}, {"File", "View", "NoSeparator", "Tools", "Help"}, nullptr, {}},
    // Separators, but no general menu of that group: a top menu of its own.
    {"Orphan", Passwords | 4, {"-", "Copy"}, {"File", "View", "Orphan", "Tools", "Help"}, nullptr, {}},
    // No separator at either end: it stays whole even though View exists.
    {"Inner", Passwords | 2, {"Cards", "-", "List"}, {"File", "View", "Inner", "Tools", "Help"}, nullptr, {}},
    {"Empty", Passwords | 9, {}, {"File", "View", "Tools", "Help", "Empty"}, nullptr, {}},
  };
  for (const TCase& c : cases)
  {
    TMainBar main;
    QWidget view;
    auto* viewBar = new QMenuBar(&view);
    AddMenu(viewBar, c.Name, c.Group, c.Items);
    AddFormMenu(&main.Bar, &view);
    EXPECT_EQ(Names(main.Bar.actions()), c.Top) << c.Name;
    if (c.Joined)
    {
      EXPECT_EQ(Names(main.Menu(c.Joined)->actions()), c.JoinedItems) << c.Name;
      EXPECT_TRUE(Names(view.findChild<QMenu*>(c.Name)->actions()).isEmpty()) << c.Name;
    }
    else
      EXPECT_EQ(Names(view.findChild<QMenu*>(c.Name)->actions()), c.Items) << c.Name;
  }
}

// A view brings several menus in one bar. They are taken from the last to the first, so menus
// of one group end in the reverse of the view's order; the main bar ends sorted by group.
TEST(MenuMerge, SeveralMenusOfOneViewAreSortedIntoTheirGroups)
{
  TMainBar main;
  QWidget view;
  auto* viewBar = new QMenuBar(&view);
  AddMenu(viewBar, "Entry", Passwords | 3, {"New"});
  AddMenu(viewBar, "Group", Passwords | 3, {"NewGroup"});
  AddMenu(viewBar, "Extras", Passwords | 7, {"Tips", "-"});
  AddMenu(viewBar, "Late", Passwords | 1, {"A"});
  AddFormMenu(&main.Bar, &view);
  EXPECT_EQ(Names(main.Bar.actions()), (QStringList{"File", "Late", "View", "Group", "Entry", "Tools", "Help"}));
  EXPECT_EQ(Names(main.Menu("Help")->actions()), (QStringList{"Tips", "-", "About"}));
  // The menu that gave its items away stays behind, empty.
  EXPECT_EQ(Names(viewBar->actions()), QStringList{"Extras"});
}

TEST(MenuMerge, OnlyTheShownModuleKeepsItsItems)
{
  TMainBar main;
  QWidget view;
  auto* viewBar = new QMenuBar(&view);
  AddMenu(viewBar, "PassView", Passwords | 2, {"Cards"});       // replaces View for its module
  AddMenu(viewBar, "PassFile", Passwords | 0, {"-", "Print"});  // joins File
  AddFormMenu(&main.Bar, &view);
  // An item of another module (events, module 1) in the File menu.
  QAction* other = main.Menu("File")->addAction("Agenda");
  other->setObjectName("Agenda");
  SetActionGroupIndex(other, (1 + 1) << 8);

  struct TCase
  {
    int ViewMode;
    QStringList Top;
    QStringList File;
  };
  const TCase cases[] = {
    {6, {"File", "PassView", "Tools", "Help"}, {"Open", "Exit", "-", "Print"}},
    {-1, {"File", "View", "Tools", "Help"}, {"Open", "Exit"}},
    {1, {"File", "View", "Tools", "Help"}, {"Open", "Exit", "Agenda"}},
  };
  for (const TCase& c : cases)
  {
    UpdateToolBarMenu(&main.Bar, c.ViewMode);
    EXPECT_EQ(Names(main.Bar.actions(), true), c.Top) << c.ViewMode;
    EXPECT_EQ(Names(main.Menu("File")->actions(), true), c.File) << c.ViewMode;
    for (QAction* item : main.Menu("File")->actions())
      EXPECT_EQ(item->isEnabled(), item->isVisible()) << c.ViewMode;
  }
}

// The view's items die with the view; the main bar keeps no dangling entries.
TEST(MenuMerge, ADestroyedViewTakesItsMergedItemsAlong)
{
  TMainBar main;
  {
    QWidget view;
    auto* viewBar = new QMenuBar(&view);
    AddMenu(viewBar, "PassFile", Passwords | 0, {"-", "Print"});
    AddMenu(viewBar, "Entry", Passwords | 3, {"New"});
    AddFormMenu(&main.Bar, &view);
    ASSERT_EQ(main.Bar.actions().size(), 5);
  }
  EXPECT_EQ(Names(main.Bar.actions()), (QStringList{"File", "View", "Tools", "Help"}));
  EXPECT_EQ(Names(main.Menu("File")->actions()), (QStringList{"Open", "Exit"}));
}
