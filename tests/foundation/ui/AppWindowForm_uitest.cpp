/*
 * Checks which kind of widget a TAppWindowForm becomes from its constructor argument: a main
 * window leaves it a separate top-level window, a child panel becomes its parent, and a menu bar
 * set on its layout makes HasMenu() true.
 */
#include "foundation/ui/AppWindowForm.h"

#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

TEST(AppWindowForm, ItemWindowIsATopLevelWindowOfItsOwn)
{
  auto* mainWindow = new QWidget;
  mainWindow->show();
  QPointer<TAppWindowForm> item = new TAppWindowForm(mainWindow);
  item->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(item));

  // Not a child of the main window: not kept above it, not hidden or minimised with it.
  EXPECT_TRUE(item->isWindow());
  EXPECT_EQ(nullptr, item->parentWidget());
  EXPECT_EQ(nullptr, item->windowHandle()->transientParent());
  mainWindow->hide();
  EXPECT_TRUE(item->isVisible());

  // parentWidget() is null, yet the form still goes when the main window does; the QPointer turns
  // null on destruction, so the check touches no dangling pointer.
  delete mainWindow;
  EXPECT_TRUE(item.isNull());
}

TEST(AppWindowForm, FormGivenAPanelIsDockedIntoIt)
{
  QWidget mainWindow;
  auto* panel = new QWidget(&mainWindow);
  auto* form = new TAppWindowForm(panel);
  EXPECT_FALSE(form->isWindow());
  EXPECT_EQ(panel, form->parentWidget());
}

TEST(AppWindowForm, HasMenuWhenItHasAMenuBar)
{
  TAppWindowForm plain;
  EXPECT_FALSE(plain.HasMenu());

  TAppWindowForm withMenu;
  auto* layout = new QVBoxLayout(&withMenu);
  auto* bar = new QMenuBar(&withMenu);
  bar->addMenu("&File");
  layout->setMenuBar(bar);
  EXPECT_TRUE(withMenu.HasMenu());
}
