#include "platform/firebird/FbService.h"

#include <ibase.h>

TFbServiceRequest::TFbServiceRequest(unsigned char Action) : FBuilder(Firebird::IXpbBuilder::SPB_START)
{
  AddTag(Action);
}

void TFbServiceRequest::AddString(unsigned char Tag, const QString& Value)
{
  auto* status = Fb::Status();
  FBuilder->insertString(status, Tag, Value.toUtf8().constData());
  Fb::Check(status);
}

void TFbServiceRequest::AddInt(unsigned char Tag, int Value)
{
  auto* status = Fb::Status();
  FBuilder->insertInt(status, Tag, Value);
  Fb::Check(status);
}

void TFbServiceRequest::AddTag(unsigned char Tag)
{
  auto* status = Fb::Status();
  FBuilder->insertTag(status, Tag);
  Fb::Check(status);
}

QByteArray TFbServiceRequest::Buffer() const
{
  return FBuilder.Buffer();
}

TFbService::~TFbService()
{
  try
  {
    Detach();
  }
  catch (...)
  {
  }
}

void TFbService::Attach()
{
  if (Attached())
    throw EFbError(QStringLiteral("The service manager is already attached"));
  Fb::TXpb spb(Firebird::IXpbBuilder::SPB_ATTACH);
  auto* status = Fb::Status();
  for (const QString& line : Params)
  {
    const QString name = line.section('=', 0, 0).trimmed().toLower();
    const QByteArray value = line.section('=', 1).toUtf8();
    if (name == QLatin1String("user_name"))
      spb->insertString(status, isc_spb_user_name, value.constData());
    else if (name == QLatin1String("password"))
      spb->insertString(status, isc_spb_password, value.constData());
    else if (!name.isEmpty())
      throw EFbError(QStringLiteral("Unknown service parameter \"%1\"").arg(name));
    Fb::Check(status);
  }
  // A local vault's services run in this process's embedded engine, like its connections.
  if (ServerName.isEmpty())
  {
    spb->insertString(status, isc_spb_config, "Providers=Engine12");
    Fb::Check(status);
  }
  const QByteArray name = (ServerName.isEmpty() ? QString() : ServerName + ':').toUtf8() + "service_mgr";
  const QByteArray block = spb.Buffer();
  Firebird::IService* service = Fb::Provider()->attachServiceManager(
    status, name.constData(), static_cast<unsigned>(block.size()), reinterpret_cast<const unsigned char*>(block.constData()));
  Fb::Check(status);
  FService.Reset(service);
}

void TFbService::Detach()
{
  Fb::FinishOrThrow(FService, [](Firebird::IService* service, auto* status) { service->detach(status); });
}

void TFbService::Start(const TFbServiceRequest& Request)
{
  if (!FService)
    throw EFbError(QStringLiteral("The service manager is not attached"));
  const QByteArray request = Request.Buffer();
  auto* status = Fb::Status();
  FService->start(status, static_cast<unsigned>(request.size()), reinterpret_cast<const unsigned char*>(request.constData()));
  Fb::Check(status);
}

bool TFbService::GetNextLine(QString& Line)
{
  if (!FService)
    throw EFbError(QStringLiteral("The service manager is not attached"));
  const unsigned char items[] = {isc_info_svc_line};
  unsigned char buffer[8192];
  auto* status = Fb::Status();
  FService->query(status, 0, nullptr, sizeof(items), items, sizeof(buffer), buffer);
  Fb::Check(status);
  // The answer is the item code, a 2-byte length and the text, then isc_info_end.
  if (buffer[0] != isc_info_svc_line)
    throw EFbError(QStringLiteral("Unexpected answer of the service manager"));
  const unsigned length = buffer[1] | (buffer[2] << 8);
  if (length > sizeof(buffer) - 3)
    throw EFbError(QStringLiteral("Unexpected answer of the service manager"));
  if (length == 0)
    return false;
  Line = QString::fromUtf8(reinterpret_cast<const char*>(buffer + 3), static_cast<qsizetype>(length));
  return true;
}

QStringList TFbService::ReadAll()
{
  QStringList lines;
  QString line;
  while (GetNextLine(line))
    lines.append(line);
  return lines;
}
