#pragma once

#include <QObject>
#include <cstdint>

// Tells every attachment frame of the program that the stored attachments of an item changed
// behind its back (a watched copy was stored back), so the frames showing that item reload.
class TAttachmentNotifier : public QObject
{
  Q_OBJECT

public:
  static TAttachmentNotifier& Instance();

signals:
  void Changed(qint64 idParent);
};
