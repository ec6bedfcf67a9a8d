/*
 * Tests how a sender's picture is chosen, fetched, checked, stored and drawn. Drawing an entry of
 * the icon list starts its fetch; the result arrives through the event loop, so tests wait with
 * WaitFor until the callback has run or nothing is pending. A local nginx serves both the avatar
 * service and the senders' sites, at the paths the fixture puts into the settings. Pictures of
 * different sizes tell which source was used, and FetchSenderPicture and DecodeSenderPicture are
 * also called directly to test refusals.
 */
#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "NginxServer.h"
#include "TestSupport.h"
#include "foundation/core/Shell.h"
#include "foundation/db/Database.h"
#include "foundation/db/StatementCloser.h"
#include "model/mail/MailIcon.h"
#include "platform/http/HttpDownload.h"

// Sender pictures: letter avatars, and pictures fetched from nginx on loopback playing the
// avatar service and the senders' sites.
namespace
{
using namespace ZelkTest;

QByteArray PNG(int Width, int Height, QColor Color)
{
  QImage Image(Width, Height, QImage::Format_ARGB32);
  Image.fill(Color);
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Buffer.data();
}

QString AvatarPath(const QString& EMail)
{
  return "/avatar/" + QCryptographicHash::hash(EMail.toLower().toUtf8(), QCryptographicHash::Sha256).toHex() + ".png";
}

// Runs the owning thread's events until Done holds or 20 s pass.
template <typename F>
bool WaitFor(F Done)
{
  QElapsedTimer Timer;
  Timer.start();
  while (!Done() && Timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so a condition that came true during the last round of events counts even if
  // the time is up.
  return Done();
}

TEST(SenderPictureTest, CorporateAddressesAndSimilarNames)
{
  const struct
  {
    QString Address;
    bool Corporate;
  } Addresses[] = {
    {"noreply@shop.test", true}, {"Sales.Team@x.test", true}, {"info@x.test", true},     {"hello@x.test", true},
    {"anna@anna.test", true},    {"ann@example.org", false},  {"my.info@x.test", false}, {"nobody", false},
  };
  for (const auto& Case : Addresses)
    EXPECT_EQ(MailIsCorporate(Case.Address), Case.Corporate) << Case.Address.toStdString();
  // The comparison depends on case: the third and the last pair differ only in the capital B.
  const struct
  {
    QString A, B;
    bool Similar;
  } Pairs[] = {{"abc", "abc", true},
               {"bolt", "bolts", false},
               {"bolt works", "boltshop", true},
               {"ann lee", "example.org", false},
               {"Bolt works", "boltshop", false}};
  for (const auto& Case : Pairs)
    EXPECT_EQ(Similar4(Case.A, Case.B), Case.Similar) << Case.A.toStdString() << "/" << Case.B.toStdString();
}

class MailIconTest : public ::testing::Test
{
protected:
  MailIconTest()
  {
    Settings.FetchEnabled = true;
    Settings.AvatarURL = Nginx.Url("");
    Settings.SiteURL = Nginx.Url("/sites/%1/");
  }
  // WorkOffline is global and outlives the fixture; without the reset, a test that stops halfway
  // would leave the following ones offline.
  ~MailIconTest() override { WorkOffline = false; }
  TDB& DB() { return Vault.DB(); }
  // Draws the entry as a mail list does, which starts its fetch.
  static QImage Drawn(TMailIcon& Icon, int Size = 32)
  {
    QImage Image(Size, Size, QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    Icon.DrawIcon(Painter, QRect(0, 0, Size, Size), false);
    return Image;
  }

  TNginxServer Nginx;
  TModelTestVault Vault;
  TMailIconSettings Settings;
};

TEST_F(MailIconTest, ALetterAvatarShowsTheInitialsOnItsDisc)
{
  Settings.FetchEnabled = false;
  TMailIconList Icons(DB(), Settings);
  // Initials skip punctuation, and a digit can be one, as in 9lives. Source is the lower-case name
  // without quotes, or the address when there is no name.
  const struct
  {
    QString EMail, Name, Initials, Source;
  } Cases[] = {
    {"Ann@Example.org", "Ann Lee", "AL", "ann lee"},
    {"9lives@example.org", "", "9", "9lives@example.org"},
    {"x@example.org", "- Bob", "B", "- bob"},
    // The words are joined with blanks, so a quoted name's words count one by one.
    {"x@example.org", "\"Mary Ann\" Smith", "MA", "mary ann smith"},
  };
  for (const auto& Case : Cases)
  {
    TMailIcon* Icon = Icons.FindIcon(Case.EMail, Case.Name);
    EXPECT_EQ(Icon->Initials(), Case.Initials) << Case.Name.toStdString();
    EXPECT_EQ(Icon->Source, Case.Source);
  }
  TMailIcon* Ann = Icons.FindIcon("ann@example.org", "Ann Lee");
  EXPECT_EQ(Icons.Count(), 3) << "one entry per address";
  Ann->Color = 0x204080;
  const QImage Avatar = Drawn(*Ann, 64);
  Avatar.save(ArtifactPath("mail-icon-letter-avatar-AL.png"));
  EXPECT_EQ(QColor(Avatar.pixel(32, 6)), QColor(0x20, 0x40, 0x80)) << "the disc in the colour";
  EXPECT_EQ(qAlpha(Avatar.pixel(1, 1)), 0) << "round: the corners stay empty";
  // The box is 48 by 32 pixels around the centre, inside the disc, so bright pixels there can only
  // come from the letters.
  int White = 0;
  for (int Y = 16; Y < 48; ++Y)
    for (int X = 8; X < 56; ++X)
      White += QColor(Avatar.pixel(X, Y)).lightness() > 200;
  EXPECT_GT(White, 40) << "the letters are white on a dark disc";
  EXPECT_EQ(Icons.PendingFetches(), 0) << "fetching is off by default";
}

TEST_F(MailIconTest, TheAvatarIsFetchedStoredAndDecodes)
{
  Nginx.AddFile(AvatarPath("ann@example.org"), PNG(40, 40, Qt::red));
  int32_t id = 0;
  {
    TMailIconList Icons(DB(), Settings);
    TMailIcon* Icon = Icons.FindIcon("Ann@Example.org", "Ann Lee");
    int Loaded = 0;
    Icons.OnIconLoaded = [&](TMailIcon&) { ++Loaded; };
    Drawn(*Icon);
    EXPECT_TRUE(Icons.IsFetching(*Icon));
    // Drawn again while the fetch is running; this must not start a second one, so Loaded stays at
    // 1.
    Drawn(*Icon);
    ASSERT_TRUE(WaitFor([&] { return Loaded > 0; })) << Nginx.ErrorLog().toStdString();
    EXPECT_EQ(Loaded, 1);
    EXPECT_EQ(Icon->GetIcon().size(), QSize(40, 40));
    const QImage Round = Drawn(*Icon, 40);
    EXPECT_EQ(qAlpha(Round.pixel(1, 1)), 0) << "an opaque picture is cut round";
    EXPECT_EQ(QColor(Round.pixel(20, 20)), QColor(Qt::red));
    id = Icon->GetidMailIcon();
  }
  QImage Stored;
  {
    TSQL& SQL = DB().PrepareReadSQL("select Icon from MailIcons where idMailIcon=:P0");
    SQL.Params(0).SetAsInteger(id);
    TStatementCloser Closer(SQL);
    SQL.ExecQuery();
    ASSERT_FALSE(SQL.Eof());
    ASSERT_TRUE(Stored.loadFromData(SQL.Fields(0).AsBytes(), "PNG"));
  }
  EXPECT_EQ(Stored.size(), QSize(40, 40));
  // A new list on the same vault has the entry without any FindIcon call, so the picture can only
  // come from the stored row.
  TMailIconList Again(DB(), Settings);
  ASSERT_EQ(Again.Count(), 1);
  EXPECT_EQ(Again.Get(0)->GetIcon().size(), QSize(40, 40));
  EXPECT_EQ(Again.Get(0)->Source, "ann lee");
  Drawn(*Again.Get(0));
  EXPECT_EQ(Again.PendingFetches(), 0) << "a picture younger than three days is not fetched again";
}

TEST_F(MailIconTest, ANoReplySenderGetsTheIconItsSiteLinks)
{
  Nginx.AddFile("/sites/shop.test/index.html",
                "<html><head><title>Shop</title><link rel=\"icon\" href=\"/sites/shop.test/logo.png\"></head>"
                "<body>Hello</body></html>");
  Nginx.AddFile("/sites/shop.test/logo.png", PNG(16, 16, Qt::blue) + QByteArray());
  // Both sources have a picture, and the sizes tell them apart: 16 by 16 from the site's link, 8
  // by 8 from the avatar service.
  Nginx.AddFile(AvatarPath("noreply@shop.test"), PNG(8, 8, Qt::red));
  TMailIconList Icons(DB(), Settings);
  TMailIcon* Icon = Icons.FindIcon("noreply@shop.test", "Shop");
  int Loaded = 0;
  Icons.OnIconLoaded = [&](TMailIcon&) { ++Loaded; };
  Drawn(*Icon);
  ASSERT_TRUE(WaitFor([&] { return Loaded > 0; })) << Nginx.ErrorLog().toStdString();
  EXPECT_EQ(Icon->GetIcon().size(), QSize(16, 16)) << "the avatar service is not asked for a company address";
}

TEST_F(MailIconTest, NothingIsFetchedOfflineOrForWebmailOrInfoViaInfo)
{
  Nginx.AddFile(AvatarPath("ann@example.org"), PNG(8, 8, Qt::red));
  WorkOffline = true;
  TMailIconList Icons(DB(), Settings);
  Drawn(*Icons.FindIcon("ann@example.org", "Ann"));
  EXPECT_EQ(Icons.PendingFetches(), 0);
  WorkOffline = false;
  EXPECT_TRUE(FetchSenderPicture("info@shop.test", "shop via info", Settings, nullptr).isEmpty());
  // The site does offer an icon here, so an empty result comes from the webmail rule and not from
  // a missing file.
  Nginx.AddFile("/sites/gmail.com/index.html", "<link rel=\"icon\" href=\"/sites/gmail.com/i.png\">");
  Nginx.AddFile("/sites/gmail.com/i.png", PNG(8, 8, Qt::red));
  EXPECT_TRUE(FetchSenderPicture("noreply@gmail.com", "gmail", Settings, nullptr).isEmpty());
}

TEST_F(MailIconTest, HugePagesAndPicturesAreCutOffAtTheirLimits)
{
  // 50 MiB without any icon link: the page has to be given up at a limit, well within the ten
  // seconds.
  Nginx.AddSparseFile("/sites/big.test/index.html", 50 * 1024 * 1024);
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_TRUE(FetchSenderPicture("sales@big.test", "big", Settings, nullptr).isEmpty());
  EXPECT_LT(Timer.elapsed(), 10000);

  // A PNG whose header claims 30,000 × 30,000 pixels, its rows all zero.
  QProcess Python;
  Python.start("/usr/bin/python3",
               {"-c",
                "import struct,sys,zlib\n"
                "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                "w=30000; z=zlib.compressobj(9); row=bytes(1+w//8); data=b''.join(z.compress(row) for _ in "
                "range(w))+z.flush()\n"
                "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,w,1,0,0,"
                "0,0))+chunk(b'IDAT',data)+chunk(b'IEND',b''))"});
  ASSERT_TRUE(Python.waitForFinished(120000));
  const QByteArray Huge = Python.readAllStandardOutput();
  ASSERT_GT(Huge.size(), 1000);
  // At one bit per pixel the zero rows compress so well that the file stays under the byte limit.
  // The refusal below therefore has to come from the claimed size in pixels.
  ASSERT_LT(Huge.size(), Settings.MaxIconBytes);
  EXPECT_TRUE(DecodeSenderPicture(Huge, Settings).isNull());
  EXPECT_FALSE(DecodeSenderPicture(PNG(64, 64, Qt::green), Settings).isNull());
  EXPECT_TRUE(DecodeSenderPicture(QByteArray(Settings.MaxIconBytes + 1, 'x'), Settings).isNull());

  // The same file now takes the whole way through the list: the fetch must end, with no picture
  // set.
  Nginx.AddFile(AvatarPath("carl@example.org"), Huge);
  TMailIconList Icons(DB(), Settings);
  TMailIcon* Icon = Icons.FindIcon("carl@example.org", "Carl");
  Drawn(*Icon);
  ASSERT_TRUE(WaitFor([&] { return Icons.PendingFetches() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Icon->GetIcon().isNull());
}

// The connections nginx has open, the status request's own included.
int ActiveConnections(const TNginxServer& Server)
{
  const THttpResult Status = HttpGet(Server.Url("/status"));
  const QByteArray Prefix = "Active connections: ";
  // -1 marks an answer that is not the status page, so it cannot be mistaken for a count.
  return Status.Body.startsWith(Prefix) ? Status.Body.mid(Prefix.size()).split('\n').first().trimmed().toInt() : -1;
}

TEST_F(MailIconTest, TenFetchesRunAtOnceAndDestroyingTheListEndsThem)
{
  // Each avatar trickles out slowly, so the fetches are still running when the list goes.
  TNginxServer Slow("location /avatar/ { limit_rate 2k; }\nlocation = /status { stub_status; }");
  Settings.AvatarURL = Slow.Url("");
  QElapsedTimer Timer;
  {
    TMailIconList Icons(DB(), Settings);
    for (int I = 0; I < 15; ++I)
    {
      const QString Address = QString("p%1@example.org").arg(I);
      // Padding after the PNG brings each file to 300,000 bytes. At 2 KB per second that takes
      // about 146 seconds, far longer than the test runs.
      Slow.AddFile(AvatarPath(Address), PNG(200, 200, QColor(I, 0, 0)).leftJustified(300000, '\0'));
      Drawn(*Icons.FindIcon(Address, QString("Person %1").arg(I)));
    }
    // Pending counts the waiting fetches too: ten run and five wait for a free place.
    EXPECT_EQ(Icons.PendingFetches(), 15);
    EXPECT_TRUE(WaitFor([&] { return ActiveConnections(Slow) >= 11; }));
    // The pause gives an eleventh fetch time to connect, if the limit did not hold, before the
    // exact count is taken.
    QThread::msleep(300);
    EXPECT_EQ(ActiveConnections(Slow), 11) << "ten fetches and the status request";
    QCoreApplication::processEvents();
    // Started as the last step of the block, so the time measured is that of the list's
    // destructor. Under five seconds means the running downloads were broken off, not waited for.
    Timer.start();
  }
  EXPECT_LT(Timer.elapsed(), 5000);
  // No half-loaded picture may have been stored, while the 15 rows themselves remain.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from MailIcons where Icon is not null"), 0);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from MailIcons"), 15) << "the fetch times are kept";
}
}
