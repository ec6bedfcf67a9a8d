// Starts an iPhone server on the port given and keeps it running for the seconds given, with
// its log on standard output: the Bonjour test runs it inside a network namespace of its own,
// where a private Avahi daemon takes the announcement.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "mobile/iphone/Bonjour.h"
#include "mobile/iphone/iPhoneServer.h"

int main(int argc, char* argv[])
{
  QCoreApplication application(argc, argv);
  if (argc < 3)
  {
    std::fprintf(stderr, "usage: %s PORT SECONDS [LIBRARY]\n", argv[0]);
    return 2;
  }
  Bonjour::Load(argc > 3 ? argv[3] : Bonjour::LibraryName);
  TiPhoneServer server;
  server.OnLog = [](TiPhoneServer&, const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
  };
  server.SetPort(static_cast<uint16_t>(QString::fromLocal8Bit(argv[1]).toUInt()));
  server.Start();
  QTimer::singleShot(QString::fromLocal8Bit(argv[2]).toInt() * 1000, &application, &QCoreApplication::quit);
  const int result = application.exec();
  server.Stop();
  return result;
}
