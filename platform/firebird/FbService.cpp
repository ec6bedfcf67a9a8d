#include "platform/firebird/FbService.h"

#include <QElapsedTimer>
#include <QThread>
#include <ibase.h>
#include <vector>

namespace
{
[[noreturn]] void UnexpectedAnswer()
{
  throw EFbError(QStringLiteral("Unexpected answer of the service manager"));
}
}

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
  CheckAction(status);
}

bool TFbService::QueryRunning()
{
  const unsigned char items[] = {isc_info_svc_running};
  unsigned char buffer[16];
  auto* status = Fb::Status();
  FService->query(status, 0, nullptr, sizeof(items), items, sizeof(buffer), buffer);
  Fb::Check(status);
  // The answer is the item code and a 4-byte number, then isc_info_end.
  if (buffer[0] != isc_info_svc_running)
    UnexpectedAnswer();
  return (buffer[1] | buffer[2] | buffer[3] | buffer[4]) != 0;
}

void TFbService::CheckAction(Firebird::CheckStatusWrapper* Status)
{
  try
  {
    Fb::Check(Status);
  }
  catch (const EFbError& Error)
  {
    RaiseWhole(Error);
  }
}

void TFbService::RaiseWhole(const EFbError& First)
{
  // The embedded engine answers a failed action with its error as it stands while the action
  // may still be writing it: a validation's summary can come without the counts that follow
  // it, with Start or with any query. Each later query answers the error as it then stands, so
  // the error is whole once the action has ended; its lines are gathered until then, each once.
  // A service that only repeats its error (a server whose connection is gone) is given up
  // after a while without news.
  QStringList Lines;
  QElapsedTimer SinceNews;
  const auto Gather = [&Lines, &SinceNews](const QString& Message) {
    for (QString Line : Message.split('\n'))
    {
      // A further message of a status is set off by a dash; the parts come without it.
      Line = Line.trimmed();
      if (Line.startsWith('-'))
        Line = Line.mid(1).trimmed();
      if (!Line.isEmpty() && !Lines.contains(Line))
      {
        Lines << Line;
        SinceNews.start();
      }
    }
  };
  Gather(First.Message());
  QElapsedTimer Waited;
  Waited.start();
  bool Ended = false;
  while (!Ended && Waited.elapsed() < 30000 && SinceNews.elapsed() < 2000)
  {
    try
    {
      Ended = !QueryRunning();
      SinceNews.start();
    }
    catch (const EFbError& Part)
    {
      Gather(Part.Message());
    }
    catch (const Exception&)
    {
      break;
    }
    if (!Ended)
      QThread::msleep(1);
  }
  throw First.Reworded(Lines.join('\n'));
}

bool TFbService::GetNextLine(QString& Line)
{
  if (!FService)
    throw EFbError(QStringLiteral("The service manager is not attached"));
  const unsigned char items[] = {isc_info_svc_line};
  unsigned char buffer[8192];
  auto* status = Fb::Status();
  FService->query(status, 0, nullptr, sizeof(items), items, sizeof(buffer), buffer);
  CheckAction(status);
  // The answer is the item code, a 2-byte length and the text, then isc_info_end.
  if (buffer[0] != isc_info_svc_line)
    UnexpectedAnswer();
  const unsigned length = buffer[1] | (buffer[2] << 8);
  if (length > sizeof(buffer) - 3)
    UnexpectedAnswer();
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

QStringList TFbService::GetUserNames()
{
  if (!FService)
    throw EFbError(QStringLiteral("The service manager is not attached"));
  Start(TFbServiceRequest(isc_action_svc_display_user));
  // The answer comes in pieces: the item code, a 2-byte length and part of the list, until a
  // piece of length 0. The list is a run of tagged values: texts with a 2-byte length, numbers
  // of 4 bytes.
  QByteArray List;
  for (;;)
  {
    const unsigned char items[] = {isc_info_svc_get_users};
    // The length of an answer is a 16-bit count.
    std::vector<unsigned char> buffer(65000);
    auto* status = Fb::Status();
    FService->query(status, 0, nullptr, sizeof(items), items, static_cast<unsigned>(buffer.size()), buffer.data());
    Fb::Check(status);
    if (buffer[0] != isc_info_svc_get_users)
      UnexpectedAnswer();
    const unsigned length = buffer[1] | (buffer[2] << 8);
    if (length > buffer.size() - 3)
      UnexpectedAnswer();
    if (length == 0)
      break;
    List.append(reinterpret_cast<const char*>(buffer.data() + 3), static_cast<qsizetype>(length));
  }
  QStringList names;
  const auto* data = reinterpret_cast<const unsigned char*>(List.constData());
  qsizetype at = 0;
  while (at < List.size())
  {
    const unsigned char tag = data[at++];
    switch (tag)
    {
    case isc_spb_sec_username:
    case isc_spb_sec_firstname:
    case isc_spb_sec_middlename:
    case isc_spb_sec_lastname:
    case isc_spb_sec_groupname:
    {
      if (at + 2 > List.size())
        UnexpectedAnswer();
      const qsizetype size = data[at] | (data[at + 1] << 8);
      at += 2;
      if (at + size > List.size())
        UnexpectedAnswer();
      if (tag == isc_spb_sec_username)
        names << QString::fromUtf8(List.mid(at, size));
      at += size;
      break;
    }
    case isc_spb_sec_userid:
    case isc_spb_sec_groupid:
    case isc_spb_sec_admin:
      at += 4;
      break;
    default:
      UnexpectedAnswer();
    }
  }
  if (at > List.size())
    UnexpectedAnswer();
  return names;
}
