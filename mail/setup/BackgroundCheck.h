#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <functional>

// Runs Work on a thread of its own and hands its result to Done on the main thread, unless
// Context went first: a wizard closed while its check ran is neither moved nor touched, and the
// late result is dropped. The guard is read on the main thread, where the context is destroyed.
template <class TResult>
void RunThenReport(std::function<TResult()> Work, QObject* Context, std::function<void(const TResult&)> Done)
{
  QPointer<QObject> Guard(Context);
  QThread* Thread = QThread::create([Work = std::move(Work), Guard, Done = std::move(Done)] {
    const TResult Result = Work();
    QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [Guard, Done, Result] {
        if (Guard)
          Done(Result);
      },
      Qt::QueuedConnection);
  });
  QObject::connect(Thread, &QThread::finished, Thread, &QObject::deleteLater);
  Thread->start();
}
