#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

namespace ZelkTest
{
// The phone's side of a phone sync (iPhone or Android) on loopback, driven by the test: it connects, sends
// messages (whole, in one write with others, or byte by byte), keeps every message the desktop
// sent and may answer each one as it arrives (OnMessage), also while the desktop waits for the
// answer inside its own call. Lives on the test's thread, as the server does.
class TScriptedPhone
{
public:
  TScriptedPhone();
  ~TScriptedPhone();

  // Connects and waits until the server has taken the connection.
  bool Connect(uint16_t port);
  void Disconnect();
  bool Connected() const;
  // True once the desktop has closed the connection.
  bool WaitForDisconnect(int milliseconds = 5000);

  void Send(const QString& text) { SendBytes(text.toUtf8()); }
  void SendBytes(const QByteArray& bytes);
  // One write per byte, each flushed and handed to the desktop before the next.
  void SendInPieces(const QByteArray& bytes, int pieceSize = 1);
  // Lets the server take what was sent.
  void Settle(int milliseconds = 50);

  // The desktop's messages so far, and a wait for the n-th.
  const QStringList& Received() const { return FReceived; }
  bool WaitForMessages(int count, int milliseconds = 5000);
  std::function<void(const QString& message)> OnMessage;

  // Answers every push with code 0, giving every item "<prefix><opNum>" as its phone id (the
  // contacts kinds take numbers: an empty prefix).
  void AnswerPushes(const QString& prefix = QStringLiteral("r"));

  // Messages of the phone.
  static QString DeviceInfo(const QString& uuid, const QDateTime& nowUTC, const QString& name = "Test iPhone");
  static QString Control(int id);
  // A statuses reply: one "status" per entry; code and recordId left out when empty.
  struct TStatus
  {
    QString OpNum;
    QString Code = "0";
    QString RecordID;
  };
  static QString Statuses(int type, const std::vector<TStatus>& statuses);
  // A transcript of a phone's message, from tests/mobile/phone/fixtures/.
  static QString Fixture(const QString& name);

private:
  void Read();

  std::unique_ptr<QTcpSocket> FSocket;
  QByteArray FBuffer;
  QStringList FReceived;
  bool FClosed = false;
};

// The texts of an element's children in a message, in order: the values of "opNum" in a push.
QStringList ElementTexts(const QString& message, const QString& name);
}
