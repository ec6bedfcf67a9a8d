#include "VaultDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>

// A vault made and filled as a user does it, with the keyboard alone.
namespace
{
class VaultOnDesktop : public TVaultDesktop
{
protected:
  // Whether the main window's status bar is painted, and whether it warns in its orange that
  // the vault has no master password.
  struct TPasswordNotice
  {
    bool Painted = false;
    bool Warns = false;
  };
  TPasswordNotice PasswordNotice(const QImage& Screen) const
  {
    const QRect Window = Client(MainWindow());
    const QRect Bar(Window.left(), Window.bottom() - 30, Window.width(), 30);
    int Face = 0;
    TPasswordNotice Notice;
    for (int Y = Bar.top(); Y <= Bar.bottom(); ++Y)
      for (int X = Bar.left(); X <= Bar.right(); ++X)
      {
        const QRgb P = Screen.pixel(X, Y);
        Face += qGray(P) > 200;
        Notice.Warns = Notice.Warns || P == qRgb(0xC8, 0x3C, 0x00);
      }
    Notice.Painted = Face > Bar.width() * Bar.height() / 2;
    return Notice;
  }
};

// The process and every process it started, by the parent each names in /proc/<pid>/stat.
QList<qint64> ProcessTree(qint64 root)
{
  QMultiHash<qint64, qint64> children;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs))
  {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    QFile stat("/proc/" + entry + "/stat");
    if (!number || !stat.open(QIODevice::ReadOnly))
      continue;
    // "pid (name) state ppid …": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (after.size() > 1)
      children.insert(after[1].toLongLong(), pid);
  }
  QList<qint64> tree{root};
  for (qsizetype i = 0; i < tree.size(); ++i)
    tree += children.values(tree[i]);
  return tree;
}

// The sockets of a process and of the processes it started: how many they hold of any kind,
// and what `ss -ltnup` lists of them, the TCP sockets that listen and the UDP sockets bound to
// a port without a peer, as "tcp 0100007F:1F90" (the kernel's address and port in hexadecimal),
// read from the kernel's socket tables.
struct TSockets
{
  int Held = 0;
  QStringList Listening;
};

TSockets SocketsOf(qint64 pid)
{
  QSet<QByteArray> inodes;
  for (const qint64 process : ProcessTree(pid))
  {
    const QString fds = QString("/proc/%1/fd").arg(process);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System))
    {
      const QString target = QFileInfo(fds + "/" + fd).symLinkTarget();
      if (const qsizetype at = target.indexOf("socket:["); at >= 0)
        inodes.insert(target.mid(at + 8).chopped(1).toLatin1());
    }
  }
  TSockets found;
  found.Held = int(inodes.size());
  for (const char* table : {"tcp", "tcp6", "udp", "udp6"})
  {
    QFile file(QString("/proc/%1/net/%2").arg(pid).arg(table));
    if (!file.open(QIODevice::ReadOnly))
      continue;
    file.readLine();  // the heading
    while (!file.atEnd())
    {
      // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
      const QList<QByteArray> columns = file.readLine().simplified().split(' ');
      if (columns.size() < 10 || !inodes.contains(columns[9]))
        continue;
      const bool tcp = QByteArray(table).startsWith("tcp");
      const bool listens = tcp ? columns[3] == "0A" : !columns[1].endsWith(":0000") && columns[2].endsWith(":0000");
      if (listens)
        found.Listening << QString("%1 %2").arg(table, QString::fromLatin1(columns[1]));
    }
  }
  return found;
}
}

// A first start with a new vault, an entry typed into it, opens no door to the network: no
// socket of the program or of a process it started listens, on any interface.
TEST_F(VaultOnDesktop, AFreshStartWithANewVaultListensOnNoSocket)
{
  {
    // The reading sees a listening socket where there is one.
    QTcpServer own;
    ASSERT_TRUE(own.listen(QHostAddress::LocalHost));
    const QString port = QString("%1").arg(own.serverPort(), 4, 16, QChar('0')).toUpper();
    ASSERT_TRUE(SocketsOf(QCoreApplication::applicationPid()).Listening.contains("tcp 0100007F:" + port));
  }
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1", "https://mail.example"));
  Pause(2000);
  Shot("listening");
  const TSockets program = SocketsOf(Pid());
  EXPECT_GT(program.Held, 0) << "its connection to the X server, at least, is read";
  EXPECT_EQ(program.Listening, QStringList());
}

TEST_F(VaultOnDesktop, ANewVaultGetsAMasterPasswordAndIsSavedUnderANewName)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // File > New > Database, yes to closing the open one: a new vault in a temporary file.
  Keys("alt+f n d");
  ASSERT_FALSE(WaitForActiveWindowOtherThan(MainWindow()).isEmpty()) << "no question";
  Shot("close-the-open-vault");
  Keys("Return");
  ASSERT_TRUE(WaitForVault("/temp.")) << WindowName(MainWindow()).toStdString() << "; " << VaultState().toStdString();
  const QImage New = ShotOnceShown("new-vault", [&](const QImage& Screen) { return PasswordNotice(Screen).Warns; });
  EXPECT_TRUE(PasswordNotice(New).Warns) << "a new vault does not say that it has no master password";

  // File > Set a master password (its letter P): the password twice.
  Keys("alt+f p");
  const TWindow dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(dialog.isEmpty()) << "no master password dialog";
  Pause(500);
  Shot("master-password");
  EXPECT_TRUE(Screen().contains(Frame(dialog)));
  Type("s3cret-Pass");
  Keys("Tab");
  Type("s3cret-Pass");
  Keys("Return");
  // The vault is encrypted anew meanwhile, under a progress window, for as long as a loaded
  // machine takes; then the main window is back and no longer warns.
  const auto Encrypted = [&](const QImage& Screen) {
    const TPasswordNotice Notice = PasswordNotice(Screen);
    return Notice.Painted && !Notice.Warns && ActiveWindow() == MainWindow();
  };
  ASSERT_TRUE(Encrypted(ShotOnceShown("encrypted", Encrypted)))
    << "the encryption does not end; active: " << ActiveWindow().toStdString() << ", the dialog: "
    << dialog.toStdString() << "; " << VaultState().toStdString();

  // File > Save as: a name of the user's choice.
  const QString target = Home() + "/mine.zelk";
  Keys("alt+f a");
  const TWindow saveAs = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(saveAs.isEmpty()) << "no save dialog";
  Pause(800);
  Shot("save-as");
  EXPECT_TRUE(Screen().contains(Frame(saveAs)));
  Keys("ctrl+a");
  Type(target);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return WindowName(MainWindow()).contains("mine"); }))
    << WindowName(MainWindow()).toStdString() << "; " << VaultState().toStdString();
  Shot("saved");
  EXPECT_TRUE(QFileInfo::exists(target));

  // Opened again, the vault asks for its password first.
  ASSERT_TRUE(EndVault());
  ASSERT_NO_FATAL_FAILURE(StartVault({target}));
  TWindow prompt;
  ASSERT_TRUE(WaitWhileWorking([&] { return !(prompt = ActiveWindow()).isEmpty() && prompt != MainWindow(); }))
    << "no password prompt; " << VaultState().toStdString();
  Pause(500);
  Shot("password-prompt");
  Type("s3cret-Pass");
  Keys("Return");
  EXPECT_TRUE(WaitForVault("mine")) << WindowName(MainWindow()).toStdString() << "; " << VaultState().toStdString();
  Shot("reopened");
}

// Setting a master password runs for seconds here (the key costs sixteen passes): its progress
// window is up meanwhile and painted, and kept painted while the key is derived and the vault
// rewritten (its running bar moves); the main window is back once the change has ended.
TEST_F(VaultOnDesktop, SettingAMasterPasswordKeepsItsProgressWindowPainted)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  SetSetting("Security", "KeyMemory", "65536");
  SetSetting("Security", "KeyIterations", "16");
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());

  Keys("alt+f p");
  const TWindow dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(dialog.isEmpty()) << "no master password dialog";
  Type("s3cret-Pass");
  Keys("Tab");
  Type("s3cret-Pass");
  Keys("Return");
  const TWindow progress = WaitForActiveWindowOtherThan(QStringList{MainWindow(), dialog});
  ASSERT_FALSE(progress.isEmpty()) << "no progress window; " << VaultState().toStdString();
  const QRect area = Client(progress);
  ASSERT_FALSE(area.isEmpty());

  // Painted: the text's dark letters in its upper half, on the window's even face along its left
  // edge. What an unpainted window shows (what was there before) never changes afterwards, so
  // three different pictures of it tell a window that is painted and answering.
  const auto Painted = [&](const QImage& window) {
    int ink = 0;
    for (int y = 0; y < window.height() / 2; ++y)
      for (int x = 0; x < window.width(); ++x)
        ink += qGray(window.pixel(x, y)) < 110;
    const QRgb face = window.pixel(3, window.height() / 2);
    bool even = qGray(face) > 180;
    for (int y = 3; y < window.height() - 3 && even; ++y)
      even = window.pixel(3, y) == face;
    return ink >= 10 && even;
  };
  QList<QImage> seen;
  bool gone = false;
  ShotOnceShown("progress", [&](const QImage& screen) {
    gone = ActiveWindow() != progress;
    const QImage window = screen.copy(area);
    if (!gone && Painted(window) && !seen.contains(window))
      seen << window;
    return gone || seen.size() >= 3;
  });
  EXPECT_GE(seen.size(), 3) << (gone ? "the progress window went before it was seen painted and moving"
                                     : "the progress window is not painted, or not kept painted");

  const auto Encrypted = [&](const QImage& Screen) {
    const TPasswordNotice Notice = PasswordNotice(Screen);
    return Notice.Painted && !Notice.Warns && ActiveWindow() == MainWindow();
  };
  EXPECT_TRUE(Encrypted(ShotOnceShown("encrypted", Encrypted))) << VaultState().toStdString();
}

TEST_F(VaultOnDesktop, ANewEntryIsTypedWithoutTheMouse)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1"));
  Shot("list");
  // The entry is the list's selected one: its user name and password copy by their keys.
  Keys("ctrl+shift+u");
  EXPECT_TRUE(WaitWhileWorking([&] { return Clipboard() == "anna"; })) << Clipboard().toStdString();
  Keys("ctrl+shift+w");
  EXPECT_TRUE(WaitWhileWorking([&] { return Clipboard() == "pw-1"; })) << Clipboard().toStdString();
}

TEST_F(VaultOnDesktop, FindingByTypingNarrowsTheList)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Bank", "bob", "pw-2"));
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1"));
  // Ctrl+Q goes to the find box.
  Keys("ctrl+q");
  Type("ban");
  Pause(800);
  Shot("found");
  // The one entry left is the selected one: its user name is the one copied.
  Keys("ctrl+shift+u");
  EXPECT_TRUE(WaitWhileWorking([&] { return Clipboard() == "bob"; })) << Clipboard().toStdString();
}
