#include "mail/ui/CidSchemeHandler.h"

#include <QList>

#include "foundation/db/DBEvents.h"
#include "model/items/Attachment.h"

namespace
{
// Not owned: the windows own their lists and withdraw them before they go.
QList<TAttachmentList*>* Registry = nullptr;
}

void NSHandlerAddAttachments(TAttachmentList* Attachments)
{
  if (!Attachments)
    return;
  if (!Registry)
  {
    Registry = new QList<TAttachmentList*>;
    TDBEvents::RegisterEvent(dbeAfterClose, NSHandlerClear);
  }
  if (!Registry->contains(Attachments))
    Registry->append(Attachments);
}

void NSHandlerDeleteAttachments(TAttachmentList* Attachments)
{
  if (Registry)
    Registry->removeAll(Attachments);
}

void NSHandlerClear()
{
  delete Registry;
  Registry = nullptr;
}

int NSHandlerListCount()
{
  return Registry ? int(Registry->size()) : 0;
}

TAttachment* FindAttachment(const QString& URL)
{
  if (!Registry)
    return nullptr;
  for (TAttachmentList* List : *Registry)
  {
    try
    {
      const int Index = List->IndexOfItem(URL);
      if (Index >= 0)
        return List->Get(Index);
    }
    catch (const std::exception&)
    {
      // A list that cannot answer is passed over; the next may know the address.
    }
  }
  return nullptr;
}
