/*
 * Empties one attachment list and refills it with copies from another, distinct list.
 */
#include "app/calendar/HostedEditor.h"

#include "model/items/Attachment.h"

void CarryAttachments(TAttachmentList& to, TAttachmentList& from)
{
  while (to.Count() > 0)
    to.Delete(0, false);
  for (int i = 0; i < from.Count(); ++i)
    to.AddNew()->Assign(*from.Get(i), false);
}
