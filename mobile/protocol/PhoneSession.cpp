#include "PhoneSession.h"

#include "foundation/core/Clock.h"
#include "foundation/text/XMLDocument.h"
#include "foundation/text/XMLPullReader.h"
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

namespace
{
// Takes the text of a "type" or "id" element at a command's top.
class TEnvelopeReader
{
public:
  TEnvelopeReader(int& Type, int& Id) : FType(Type), FId(Id)
  {
    FType = -1;
    FId = -1;
  }
  static bool Names(const QString& Name) { return Name == u"type" || Name == u"id"; }
  // The first element of a name that comes twice, once the whole message was read.
  QString Twice() const { return FTwice; }
  void Take(const QString& Name, const QString& Text)
  {
    const bool type = Name == u"type";
    bool& seen = type ? FHasType : FHasId;
    if (seen && FTwice.isEmpty())
      FTwice = Name;
    seen = true;
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    (type ? FType : FId) = ok ? value : -1;
  }

private:
  int& FType;
  int& FId;
  bool FHasType = false;
  bool FHasId = false;
  QString FTwice;
};

void RefuseTwice(const QString& Name)
{
  if (!Name.isEmpty())
    throw EPhoneRefused(QStringLiteral("A message with two \"%1\" elements").arg(Name));
}
}

void TPhoneSession::ReadEnvelope(TXMLNode& Command, int& Type, int& Id)
{
  TEnvelopeReader envelope(Type, Id);
  for (const auto& child : Command.ChildNodes())
    if (child->NodeType() == ntElement && TEnvelopeReader::Names(child->NodeName()))
    {
      envelope.Take(child->NodeName(), child->Text());
      RefuseTwice(envelope.Twice());
    }
}

void TPhoneSession::ReadEnvelope(const QString& Message, int& Type, int& Id)
{
  // Every message is read here before it is parsed, so it is read without building its nodes:
  // a page of many items would otherwise be built and freed twice. The whole text is read, as a
  // document would be, so a message that cannot be read is refused here whatever its envelope.
  TEnvelopeReader envelope(Type, Id);
  // The document element is the first one at the top; the elements after it are not read.
  QString root;
  bool rootSeen = false, inRoot = false;
  try
  {
    TXMLPullReader reader(Message);
    while (reader.ReadNext() != TXMLPullReader::tkEndOfText)
    {
      if (reader.Depth() == 1 && reader.Token() == TXMLPullReader::tkStartElement && !rootSeen)
      {
        root = reader.Name();
        rootSeen = inRoot = true;
      }
      else if (reader.Depth() == 1 && reader.Token() == TXMLPullReader::tkEndElement)
        inRoot = false;
      else if (inRoot && reader.Depth() == 2 && reader.Token() == TXMLPullReader::tkStartElement &&
               root == u"command" && TEnvelopeReader::Names(reader.Name()))
      {
        const QString name = reader.Name();
        envelope.Take(name, reader.ReadElementText());
      }
    }
  }
  catch (const std::exception& e)
  {
    throw EPhoneRefused(QString::fromUtf8(e.what()));
  }
  if (!rootSeen || root != u"command")
    throw EPhoneRefused(QStringLiteral("The message is no command"));
  RefuseTwice(envelope.Twice());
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
