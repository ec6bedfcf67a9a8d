#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace ZelkTest
{
// Gives the widget the keyboard in its window; false when the window system does not within
// the wait.
inline bool GiveFocus(QWidget* widget)
{
  widget->window()->activateWindow();
  widget->setFocus();
  return QTest::qWaitFor([widget] { return widget->hasFocus(); });
}

// Deletes every top-level window of type T. Deleting one deletes the windows it owns (its
// pop-up menus are top-level too), so the windows are gathered first and held by guards.
template <class T>
void DeleteWindowsOf()
{
  QList<QPointer<T>> windows;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<T*>(window))
      windows << found;
  for (const QPointer<T>& window : windows)
    delete window.data();
}

// Runs what the windows posted, their deferred deletion included.
inline void SettleWindows()
{
  for (int pass = 0; pass < 3; ++pass)
  {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Acts on the first visible window of type T once it is shown: prompts wait in
// their own loop, so the test answers them from a timer.
template <class T>
void WhenShown(std::function<void(T*)> act)
{
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<T*>(window); dialog && dialog->isVisible())
      {
        timer->stop();
        timer->deleteLater();
        act(dialog);
        return;
      }
  });
  timer->start();
}

// Counts the windows of type T that appear while it lives, and cancels each.
template <class T>
class TDialogCounter
{
public:
  TDialogCounter()
  {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<T*>(window); dialog && dialog->isVisible())
        {
          ++FCount;
          dialog->reject();
        }
    });
    FTimer.start(5);
  }
  int Count() const { return FCount; }

private:
  QTimer FTimer;
  int FCount = 0;
};
}  // namespace ZelkTest
