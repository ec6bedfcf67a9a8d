#include "PhoneSession.h"

#include "foundation/core/Clock.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/protocol/CommandMessage.h"

void TPhoneSession::Reset()
{
  FState = psUnidentified;
  FInfoReceived = false;
  FExpected.clear();
  FMessages = 0;
  FBytes = 0;
  FStarted = Clock::CurrentDateTime();
}

bool TPhoneSession::Identify()
{
  if (!FInfoReceived)
    return false;
  if (FState == psUnidentified)
    FState = psIdentified;
  return true;
}

bool TPhoneSession::Verify()
{
  if (!Identified())
    return false;
  FState = psVerified;
  return true;
}

QString TPhoneSession::SilenceFault(bool Accepted, bool Owes, const QDateTime& ConnectedAt,
                                    const QDateTime& LastActivity) const
{
  const QDateTime now = Clock::CurrentDateTime();
  if (!Accepted && ConnectedAt.isValid() && ConnectedAt.secsTo(now) >= UnidentifiedIdleSeconds)
    return QStringLiteral("The phone was not accepted in time");
  if ((Owes || !Accepted) && LastActivity.isValid() && LastActivity.secsTo(now) >= IdleSeconds())
    return QStringLiteral("The phone was silent too long");
  return QString();
}

void TPhoneSession::ReadEnvelope(TXMLNode& Command, int& Type, int& Id)
{
  Type = -1;
  Id = -1;
  bool hasType = false, hasID = false;
  for (const auto& child : Command.ChildNodes())
  {
    if (child->NodeType() != ntElement)
      continue;
    const QString name = child->NodeName();
    if (name != u"type" && name != u"id")
      continue;
    bool& seen = name == u"type" ? hasType : hasID;
    if (seen)
      throw EPhoneRefused(QStringLiteral("A message with two \"%1\" elements").arg(name));
    seen = true;
    bool ok = false;
    const int value = child->Text().trimmed().toInt(&ok);
    (name == u"type" ? Type : Id) = ok ? value : -1;
  }
}

void TPhoneSession::ReadEnvelope(const QString& Message, int& Type, int& Id)
{
  TXMLDocument document;
  try
  {
    document.LoadFromXML(Message);
  }
  catch (const std::exception& e)
  {
    throw EPhoneRefused(QString::fromUtf8(e.what()));
  }
  TXMLNode* command = document.DocumentElement();
  if (!command || command->NodeName() != u"command")
    throw EPhoneRefused(QStringLiteral("The message is no command"));
  ReadEnvelope(*command, Type, Id);
}

void TPhoneSession::Admit(int Type, int Id, bool StatusesAwaited, qsizetype Bytes)
{
  ++FMessages;
  FBytes += Bytes;
  if (FMessages > MaxMessages || FBytes > MaxBytes)
    throw EPhoneRefused(QStringLiteral("The connection passed its bounds of messages and bytes"));
  if (FStarted.isValid() && FStarted.secsTo(Clock::CurrentDateTime()) > MaxRunSeconds)
    throw EPhoneRefused(QStringLiteral("The connection lasted longer than a run may"));
  if (Type == PhoneMessage::Control)
  {
    if (Id != PhoneMessage::DeviceInfo)
      return;
    if (FInfoReceived)
      throw EPhoneRefused(QStringLiteral("A second device information"));
    FInfoReceived = true;
    return;
  }
  if (!Identified())
    throw EPhoneRefused(QStringLiteral("Message type %1 before the device was accepted").arg(Type));
  if (!Expects(Type) && !StatusesAwaited)
    throw EPhoneRefused(QStringLiteral("Message type %1 that was not asked for").arg(Type));
}

void TPhoneSession::CheckItems(qsizetype Count)
{
  if (Count > MaxItems)
    throw EPhoneRefused(QStringLiteral("The phone sent more items than a connection may bring"));
}
