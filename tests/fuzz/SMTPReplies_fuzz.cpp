// What an SMTP server answers: greeting, EHLO, sign-in and a whole send read in turn until the
// bytes run out or a reply refuses, without a crash.
#include "FuzzSupport.h"

#include "MailBufferStream.h"
#include "mail/smtp/SMTP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TMailBufferStream Stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), 1024);
  TSMTP Client(Stream, 4096);
  try
  {
    Client.ReadGreeting();
    Client.Ehlo(QStringLiteral("client.test"));
    Client.AuthLogin(QStringLiteral("tester"), QStringLiteral("secret"));
    int Failed = 0;
    Client.Send(QStringLiteral("me@example.test"),
                {QStringLiteral("a@example.test"), QString::fromUtf8("b@bücher.test")}, "Subject: x\r\n\r\n.\r\n",
                [&](const QString&, const QString&) { ++Failed; });
    ZelkFuzz::Check(Failed < 2, "at least one recipient took the message");
    Client.Quit();
  }
  catch (const EMailSocketError&)
  {
  }
  return 0;
}
