#include "mail/ui/CidSchemeHandler.h"

#include <QBuffer>
#include <QList>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "foundation/db/DBEvents.h"
#include "model/items/Attachment.h"

// The browser engine's side: one handler per process answers every "cid:" request.
class TNSHandler : public QWebEngineUrlSchemeHandler
{
public:
  void requestStarted(QWebEngineUrlRequestJob* Job) override;
};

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

void TNSHandler::requestStarted(QWebEngineUrlRequestJob* Job)
{
  TAttachment* Attachment = FindAttachment(Job->requestUrl().toString());
  if (!Attachment)
  {
    Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* Data = new QBuffer(Job);
  Data->open(QIODevice::ReadWrite);
  try
  {
    Attachment->StoreDataToStream(*Data);
  }
  catch (const std::exception&)
  {
    Job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  Data->seek(0);
  // The attachment's own type may be wrong or missing: the bytes tell what they are.
  Job->reply(QMimeDatabase().mimeTypeForData(Data->data()).name().toLatin1(), Data);
}

void RegisterCidScheme()
{
  QWebEngineUrlScheme Scheme("cid");
  Scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Pages of mail are local: they may show their own pictures, nothing else gains from it.
  Scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(Scheme);
}

void InstallCidHandler(QWebEngineProfile* Profile)
{
  static TNSHandler* Handler = new TNSHandler;
  if (!Profile->urlSchemeHandler("cid"))
    Profile->installUrlSchemeHandler("cid", Handler);
}
