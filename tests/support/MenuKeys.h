#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QTest>

#include <gtest/gtest.h>

namespace ZelkTest
{
// Whether Submenu, an item of Menu, opens when its underlined letter is typed in the open Menu,
// where no other shown item has that letter (a shared letter only selects the first of them).
inline ::testing::AssertionResult OpensByItsLetter(QMenu& Menu, QMenu& Submenu)
{
  const QString Text = Submenu.menuAction()->text();
  const QKeySequence Mnemonic = QKeySequence::mnemonic(Text);
  if (Mnemonic.isEmpty())
    return ::testing::AssertionFailure() << "no underlined letter in \"" << Text.toStdString() << '"';
  for (const QAction* Other : Menu.actions())
    if (Other != Submenu.menuAction() && Other->isVisible() && QKeySequence::mnemonic(Other->text()) == Mnemonic)
      return ::testing::AssertionFailure()
             << '"' << Text.toStdString() << "\" shares its letter with \"" << Other->text().toStdString() << '"';
  Menu.popup(QPoint(0, 0));
  if (!QTest::qWaitFor([&] { return Menu.isVisible(); }))
    return ::testing::AssertionFailure() << "the menu does not open";
  QTest::keyClick(&Menu, Mnemonic[0].key());
  const bool Opened = QTest::qWaitFor([&] { return Submenu.isVisible(); });
  Submenu.close();
  Menu.close();
  if (!Opened)
    return ::testing::AssertionFailure() << "typing the letter of \"" << Text.toStdString() << "\" opens nothing";
  return ::testing::AssertionSuccess();
}
}
