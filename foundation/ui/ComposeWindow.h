#pragma once

#include <QList>
#include <cstdint>

class QWidget;

// What the windows below the mail windows ask of a compose window they stand in: which messages
// it writes from. The compose window implements it.
class IComposeWindow
{
public:
  virtual ~IComposeWindow() = default;
  // The ids of the window's message list in order: the message being written, then the one it
  // answers or forwards, when there is one.
  virtual QList<int64_t> ComposeMessageIDs() const = 0;
};

// The drop test of the attachment frames for attachments dragged out of a message (their parent
// idDragSourceParent): true, so that the drop is refused, when the frame is not in a compose
// window, or when the compose window's first message, or its second, is that message. A compose
// window takes the attachments of any other message.
bool CheckMessageEditForm(const QWidget* frame, int64_t idDragSourceParent);
