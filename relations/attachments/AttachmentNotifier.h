#pragma once

#include <QObject>
#include <cstdint>

class QWidget;

// Tells every attachment frame of the program that the stored attachments of an item changed
// behind its back (a watched copy was stored back), so the frames showing that item reload;
// and tells the windows that a part of theirs (owner) chose its attachment frame anew, so that
// they show or hide what belongs to the list (a page, its button).
class TAttachmentNotifier : public QObject
{
  Q_OBJECT

public:
  static TAttachmentNotifier& Instance();

signals:
  void Changed(qint64 idParent);
  void FrameChosen(QWidget* owner);
};
