/*
 * Runs the server program against a real Avahi daemon and checks who can be found by browsing. The
 * test writes a shell script and a bus configuration into a temporary folder and runs the script
 * under unshare, with its own network and mounts. The script leaves its logs and the browse result
 * in that same folder, and the test reads them once the script has ended.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "TestSupport.h"

namespace
{
// A private network with its own system bus and Avahi daemon, where the server program runs
// twice: with the library (announced) and with a library that is not there (not announced).
// avahi-browse, Avahi's own client, is the witness.
const char Script[] = R"(set -e
D="$1"; PROGRAM="$2"
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon
# The daemon wants its runtime folder owned by its own user; in this namespace that is root.
sed 's/^avahi:[^:]*:[0-9]*:[0-9]*:/avahi:x:0:0:/' /etc/passwd > "$D/passwd"
sed 's/^avahi:[^:]*:[0-9]*:/avahi:x:0:/' /etc/group > "$D/group"
mount --bind "$D/passwd" /etc/passwd
mount --bind "$D/group" /etc/group
ip link set lo up
ip link add zelk0 type veth peer name zelk1
ip link set zelk0 multicast on
ip addr add 10.201.0.1/24 dev zelk0
ip link set zelk1 up
ip link set zelk0 up
BUS=$(dbus-daemon --config-file="$D/dbus.conf" --fork --nopidfile --print-pid)
avahi-daemon --no-drop-root --no-chroot --no-rlimits > "$D/avahi.log" 2>&1 &
AVAHI=$!
# Nothing of the namespace outlives the test.
trap 'kill $AVAHI $BUS 2>/dev/null || true' EXIT
for i in $(seq 50); do avahi-browse -a -t -p > /dev/null 2>&1 && break; sleep 0.2; done
"$PROGRAM" 21199 20 > "$D/announced.log" 2>&1 &
ANNOUNCED=$!
"$PROGRAM" 21198 20 libdns_sd-missing.so.1 > "$D/unannounced.log" 2>&1 &
UNANNOUNCED=$!
for i in $(seq 50); do
  avahi-browse -rpt _zelk._tcp > "$D/browse.txt" 2>&1 || true
  grep -q ';21199;' "$D/browse.txt" && break
  sleep 0.3
done
kill $ANNOUNCED $UNANNOUNCED 2>/dev/null || true
wait $ANNOUNCED $UNANNOUNCED 2>/dev/null || true
)";

// Lets everyone own names and talk. The socket path lies under /run, which the script has covered
// with a fresh tmpfs, so this bus does not meet the one of the host.
const char BusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// A file that cannot be opened reads as empty text, so a missing log fails the checks that look
// for a line in it.
QString ReadText(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return.
void WriteText(const QString& path, const char* text)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

TEST(Bonjour, ThePhoneServerIsAnnouncedWhereTheLibraryAndTheDaemonAre)
{
  // Besides a refusal by unshare, execute gives a negative value when the program is not
  // installed, so that skips the test too.
  if (QProcess::execute("unshare", {"-rnm", "true"}) != 0)
    GTEST_SKIP() << "this system gives no user, network and mount namespaces (unshare -rnm fails)";
  ZelkTest::TempDir dir;
  WriteText(dir.File("namespace.sh"), Script);
  WriteText(dir.File("dbus.conf"), BusConfig);

  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  // The folder and the program's path become $1 and $2 of the script; -r makes the user root
  // inside, which mounting and adding links need.
  run.start("unshare",
            {"-rnm", "sh", dir.File("namespace.sh"), dir.Path(), ZelkTest::RuntimePath("zelk_bonjour_announce")});
  // The script's two waiting loops sleep at most 10 and 15 seconds, besides the time avahi-browse
  // itself takes.
  ASSERT_TRUE(run.waitForFinished(90000));
  const QString output = QString::fromUtf8(run.readAll());
  // The script runs with set -e, so a failed setup step ends it with a non-zero code.
  ASSERT_EQ(run.exitCode(), 0) << output.toStdString() << ReadText(dir.File("avahi.log")).toStdString();

  const QString browse = ReadText(dir.File("browse.txt"));
  const QString announced = ReadText(dir.File("announced.log"));
  const QString unannounced = ReadText(dir.File("unannounced.log"));
  EXPECT_TRUE(announced.contains("Announced by Bonjour")) << announced.toStdString();
  // A line starting with "=" is a resolved service. Interface and address are those the script
  // gave zelk0, and the multiline option lets ^ match at any line of the output.
  EXPECT_TRUE(browse.contains(QRegularExpression("^=;zelk0;IPv4;.*;_zelk\\._tcp;local;.*;10\\.201\\.0\\.1;21199;",
                                                 QRegularExpression::MultilineOption)))
    << browse.toStdString();
  // Shows that the second server did run, which gives the two absences below their meaning.
  EXPECT_TRUE(unannounced.contains("Server started at port 21198")) << unannounced.toStdString();
  EXPECT_TRUE(unannounced.contains("10.201.0.1")) << "the address list";
  EXPECT_FALSE(unannounced.contains("Announced by Bonjour"));
  EXPECT_FALSE(browse.contains(";21198;"));
}
}
