#pragma once

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>

class QWidget;
class TAttachmentList;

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
  // Attachments were stored on another connection (another program, a sync): each frame bound
  // to a stored item compares its list with the vault.
  void StoredElsewhere();
};

// The comparison of a frame's list with the vault on a worker of its own, which lives above
// this layer: the program installs it. Start posts an event of EventType to Wnd when it found
// a change; Result then gives the added and changed attachments (without their bytes) and the
// ids of the deleted ones, valid until Cancel, which also ends a comparison still running.
// Lists are named by address. Without Start a frame reads its list again at once.
struct TAttachmentRefresh
{
  std::function<void(const TAttachmentList& List, QObject* Wnd)> Start;
  std::function<bool(const void* List, TAttachmentList*& Items, QStringList*& Deleted)> Result;
  std::function<void(const void* List)> Cancel;
  int EventType = 0;
};
TAttachmentRefresh& AttachmentRefresh();
