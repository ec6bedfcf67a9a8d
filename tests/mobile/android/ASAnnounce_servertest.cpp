#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "TestSupport.h"

namespace
{
// A private network with one interface and two addresses; a listener joined to the group (a
// Python socket, the independent witness) records every datagram with its time while the
// program runs.
const char Script[] = R"(set -e
D="$1"; PROGRAM="$2"
ip link set lo up
ip link add zelk0 type veth peer name zelk1
ip link set zelk0 multicast on
ip addr add 10.200.0.1/24 dev zelk0
ip addr add 10.200.1.1/24 dev zelk0
ip link set zelk1 up
ip link set zelk0 up
python3 - "$D" <<'PY' &
import os, socket, struct, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("", 10101))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
             struct.pack("4s4s", socket.inet_aton("224.15.1.80"), socket.inet_aton("10.200.0.1")))
s.settimeout(0.2)
open(os.path.join(sys.argv[1], "listening"), "w").close()
start = time.monotonic()
# Until the program has ended and what it sent last has arrived: on a busy machine its start
# alone can take seconds.
with open(os.path.join(sys.argv[1], "heard.txt"), "w") as out:
    while not os.path.exists(os.path.join(sys.argv[1], "ended")):
        try:
            data = s.recv(2048)
        except socket.timeout:
            continue
        out.write("%.3f %s\n" % (time.monotonic() - start, data.decode()))
        out.flush()
PY
LISTENER=$!
for i in $(seq 300); do [ -e "$D/listening" ] && break; sleep 0.1; done
"$PROGRAM" 21114 7 phone-uuid-1 > "$D/server.log" 2>&1
sleep 0.5
touch "$D/ended"
wait $LISTENER
)";

TEST(ASAnnounceThread, PhonesOnTheNetworkHearEachAddressEveryThreeSeconds)
{
  if (QProcess::execute("unshare", {"-rn", "true"}) != 0)
    GTEST_SKIP() << "this system gives no user and network namespaces (unshare -rn fails)";
  ZelkTest::TempDir dir;
  {
    QFile script(dir.File("namespace.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(Script);
  }
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start("unshare",
            {"-rn", "sh", dir.File("namespace.sh"), dir.Path(), ZelkTest::RuntimePath("zelk_android_announce")});
  ASSERT_TRUE(run.waitForFinished(60000));
  ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();

  QFile heard(dir.File("heard.txt"));
  ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(heard.readAll()).split('\n', Qt::SkipEmptyParts);
  QList<double> first, second;
  QString name;
  for (const QString& line : lines)
  {
    const QString text = line.section(' ', 1);
    if (text.startsWith("10.200.0.1:21114 "))
      first << line.section(' ', 0, 0).toDouble();
    else if (text.startsWith("10.200.1.1:21114 "))
      second << line.section(' ', 0, 0).toDouble();
    EXPECT_TRUE(text.endsWith("$UUID$phone-uuid-1")) << text.toStdString();
  }
  // Seven seconds: at 0, 3 and 6 s (a late wake may push the last past the end), each address
  // every time.
  ASSERT_GE(first.size(), 2) << lines.join('\n').toStdString();
  EXPECT_LE(first.size(), 3) << lines.join('\n').toStdString();
  EXPECT_EQ(first.size(), second.size());
  // Never sooner than three seconds apart; a busy machine may wake the sender late.
  for (int i = 1; i < first.size(); ++i)
  {
    EXPECT_GE(first[i] - first[i - 1], 2.9) << lines.join('\n').toStdString();
    EXPECT_LE(first[i] - first[i - 1], 4.0) << lines.join('\n').toStdString();
  }
}
}
