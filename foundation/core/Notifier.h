#pragma once

#include <QObject>

// The process-wide notifier: news that parts of the program send each other without knowing
// who listens, as typed signals. Connect with Qt::QueuedConnection where a receiver must not
// run inside the sender's call. Main thread only.
class TNotifier : public QObject
{
  Q_OBJECT

signals:
  // The user dictionary, the ignore list or the change-all list changed: every open editor
  // checks its spelling again.
  void SpellDictChanged();
};

TNotifier& Notifier();
