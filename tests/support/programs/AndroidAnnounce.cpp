// Starts an Android server on the port given, announcing the paired phone's UUID, and keeps it
// running for the seconds given: the announcement test runs it inside a network namespace of
// its own and listens to the multicast group.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "mobile/android/AndroidServerExt.h"

int main(int argc, char* argv[])
{
  QCoreApplication application(argc, argv);
  if (argc < 4)
  {
    std::fprintf(stderr, "usage: %s PORT SECONDS UUID\n", argv[0]);
    return 2;
  }
  TAndroidServerExt server;
  server.OnLog = [](TAndroidServer&, const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
  };
  server.SetPort(static_cast<uint16_t>(QString::fromLocal8Bit(argv[1]).toUInt()));
  server.Start(QString::fromLocal8Bit(argv[3]));
  QTimer::singleShot(QString::fromLocal8Bit(argv[2]).toInt() * 1000, &application, &QCoreApplication::quit);
  const int result = application.exec();
  server.Stop();
  return result;
}
