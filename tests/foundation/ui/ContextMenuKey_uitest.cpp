#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include "foundation/ui/ContextMenuKey.h"

// Shift+F10 asks the focused control for its context menu as the Menu key does: a list with a
// menu of its own gets the request at its current row, a control drawing its own menu gets a
// keyboard request; other F10 chords and a shortcut given Shift+F10 are left alone.
namespace
{
// A control that draws its own menu: it notes the requests it gets.
class TContextMenuKeyProbe : public QWidget
{
public:
  using QWidget::QWidget;
  QList<QContextMenuEvent::Reason> Requests;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override { Requests << event->reason(); }
};

class ContextMenuKeyTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qApp->installEventFilter(&Keys);
    auto* Layout = new QVBoxLayout(&Window);
    List = new QListWidget(&Window);
    for (int I = 0; I < 8; ++I)
      List->addItem(QStringLiteral("Row %1").arg(I));
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(List, &QWidget::customContextMenuRequested, List,
                     [this](const QPoint& At) { ListRequests << List->mapToGlobal(At); });
    Probe = new TContextMenuKeyProbe(&Window);
    Probe->setFocusPolicy(Qt::StrongFocus);
    Probe->setMinimumHeight(40);
    Layout->addWidget(List);
    Layout->addWidget(Probe);
    Window.resize(300, 300);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    List->setCurrentRow(3);
  }
  void TearDown() override { qApp->removeEventFilter(&Keys); }

  TContextMenuKey Keys;
  QWidget Window;
  QListWidget* List = nullptr;
  TContextMenuKeyProbe* Probe = nullptr;
  QList<QPoint> ListRequests;
};
}

TEST_F(ContextMenuKeyTest, ShiftF10AsksTheFocusedControlForItsMenuAtItsCurrentItem)
{
  const struct
  {
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    bool Asks;
  } Cases[] = {
    {"Shift+F10", Qt::ShiftModifier, true},
    {"F10 alone", Qt::NoModifier, false},
    {"Ctrl+Shift+F10", Qt::ShiftModifier | Qt::ControlModifier, false},
    {"Alt+Shift+F10", Qt::ShiftModifier | Qt::AltModifier, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    ListRequests.clear();
    Probe->Requests.clear();
    List->setFocus();
    QTest::keyClick(List, Qt::Key_F10, Case.Modifiers);
    ASSERT_EQ(ListRequests.size(), Case.Asks ? 1 : 0);
    if (Case.Asks)
    {
      // At the current row, not wherever the pointer is.
      const QRect Row = List->visualItemRect(List->currentItem());
      const QPoint At = List->viewport()->mapFromGlobal(ListRequests.front());
      EXPECT_GE(At.y(), Row.top() - List->frameWidth());
      EXPECT_LE(At.y(), Row.bottom() + List->frameWidth());
    }
    Probe->setFocus();
    QTest::keyClick(Probe, Qt::Key_F10, Case.Modifiers);
    EXPECT_EQ(Probe->Requests, Case.Asks ? QList{QContextMenuEvent::Keyboard} : QList<QContextMenuEvent::Reason>());
  }
}

TEST_F(ContextMenuKeyTest, AShortcutGivenShiftF10WinsOverTheMenu)
{
  QAction Command(&Window);
  Command.setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
  Window.addAction(&Command);
  int Triggered = 0;
  QObject::connect(&Command, &QAction::triggered, &Window, [&Triggered] { ++Triggered; });
  List->setFocus();
  QTest::keyClick(List, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(Triggered, 1);
  EXPECT_TRUE(ListRequests.isEmpty());
}
