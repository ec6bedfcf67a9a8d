/*
 * Sets the web module's callbacks for "cid:" pictures and followed links, and does so before each
 * lookup of a module function, so that a view never starts without them.
 */
#include "mail/ui/MailBodyHost.h"

#include <QBuffer>

#include "foundation/ui/WebModule.h"
#include "mail/ui/CidSchemeHandler.h"
#include "mail/ui/MailBodyView.h"
#include "model/items/Attachment.h"

namespace
{
bool CidPicture(const QString& Url, QByteArray& Data)
{
  TAttachment* Attachment = FindAttachment(Url);
  if (!Attachment)
    return false;
  // Data is written only once an attachment is found.
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  Attachment->StoreDataToStream(Buffer);
  return true;
}
}

void PrepareMailWebHost()
{
  TWebHost& Host = WebHost();
  Host.CidData = CidPicture;
  Host.OpenLink = OpenMailLink;
}

void* MailWebFunction(const char* Name)
{
  PrepareMailWebHost();
  return WebModuleFunction(Name);
}
