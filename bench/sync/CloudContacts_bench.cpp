#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QUrl>
#include <optional>

#include "BenchDavMerge.h"
#include "RadicaleServer.h"
#include "TestSupport.h"
#include "services/carddav/CDAddressbook.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/ContGroupsSync.h"
#include "sync/cloud/ContactsSync.h"

// The contacts of a vault with a Radicale address book on loopback through the contacts' merge:
// the first download of 5,000 cards (1 in 5 with a 20 KB photo) beside 30 group cards, and
// vdirsyncer's first sync of the same book beside it, a run that finds nothing changed, and a run
// with one change from another client; then the same three for the groups' merge once the
// contacts are in. Each reports its peak resident growth.
namespace
{
constexpr int Cards = 5000;
constexpr int Groups = 30;

// A picture of about 20 KB, as a phone's photo is: a PNG of noise, which does not compress.
const QByteArray& Photo()
{
  static const QByteArray Bytes = [] {
    QImage Image(80, 80, QImage::Format_RGB32);
    uint32_t Seed = 12345;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
      {
        Seed = Seed * 1103515245u + 12345u;
        Image.setPixel(X, Y, Seed >> 8);
      }
    QByteArray Result;
    QBuffer Buffer(&Result);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Result;
  }();
  return Bytes;
}

QString CardText(int I, const QString& Phone = {})
{
  const QString N = QString::number(I);
  QString Text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-") + N + QStringLiteral("\r\nFN:Person ") + N +
                 QStringLiteral("\r\nN:Person;") + N + QStringLiteral(";;;\r\nTEL;TYPE=CELL:") +
                 (Phone.isEmpty() ? QStringLiteral("+41 79 ") + N : Phone) +
                 QStringLiteral("\r\nEMAIL;TYPE=INTERNET,HOME:p") + N +
                 QStringLiteral("@home.example\r\nADR;TYPE=HOME:;;Street ") + N +
                 QStringLiteral(";Town;;1000;Land\r\nNOTE:Notes of person ") + N + QStringLiteral("\r\n");
  if (I % 5 == 0)
  {
    const QByteArray Base64 = Photo().toBase64();
    Text += QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:");
    for (qsizetype At = 0; At < Base64.size(); At += 74)
      Text += (At ? QStringLiteral("\r\n ") : QString()) + QString::fromLatin1(Base64.mid(At, 74));
    Text += QStringLiteral("\r\n");
  }
  return Text + QStringLiteral("END:VCARD\r\n");
}

QString GroupText(int I)
{
  QString Text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:group-%1\r\nFN:Group %1\r\nN:Group %1;;;;\r\n"
                                "X-ADDRESSBOOKSERVER-KIND:group\r\n")
                   .arg(I);
  for (int M = I; M < Cards; M += 97)
    Text += QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:bench-%1\r\n").arg(M);
  return Text + QStringLiteral("END:VCARD\r\n");
}

struct TBook
{
  TBook()
  {
    TCDAddressbook Root;
    Login(Root, Server.Url());
    URL = CloudCollections::OpenAddressbook(Root).URL;
    const QString Folder = Server.StorageFolder(QUrl(URL).path());
    for (int I = 0; I < Cards; ++I)
      ZelkTest::WriteFile(Folder + QStringLiteral("bench-%1.vcf").arg(I), CardText(I).toUtf8());
    for (int I = 0; I < Groups; ++I)
      ZelkTest::WriteFile(Folder + QStringLiteral("group-%1.vcf").arg(I), GroupText(I).toUtf8());
    // Read once, as a client that stored them would have made the server read each: the
    // server's first reading of files it never saw is not the sync's time.
    TCDAddressbook Peer;
    Login(Peer, URL);
    Peer.LoadAllContacts();
  }
  static void Login(TCDAddressbook& Client, const QString& At)
  {
    Client.SetUserName(QStringLiteral("alice"));
    Client.SetPassword(QStringLiteral("wonder"));
    Client.SetBaseURL(At);
  }

  RadicaleServer Server;
  QString URL;
};

struct TContactsVault : TBenchDavVault
{
  TContactsVault() : TBenchDavVault(QStringLiteral("contacts.zelk")) {}
  // One merge with the address book; false when it failed (State is told).
  bool Run(const QString& URL, benchmark::State& State)
  {
    return RunKeepingToken(CloudContacts::SyncInfoDatabase, ContactsToken, State,
                           [&](TSyncInfoList& Records, const CloudContacts::TContactsSyncOptions& Options) {
                             TCDAddressbook Client;
                             TBook::Login(Client, URL);
                             CloudContacts::SyncContacts(DB, Client, Records, Options, {});
                           });
  }
  // One merge of the groups, which name their members through the contacts' records.
  bool RunGroups(const QString& URL, benchmark::State& State)
  {
    return RunKeepingToken(CloudContGroups::SyncInfoDatabase, GroupsToken, State,
                           [&](TSyncInfoList& Records, CloudContacts::TContactsSyncOptions Options) {
                             TCDAddressbook Client;
                             TBook::Login(Client, URL);
                             TSyncInfoList Contacts(DB, stOwnCloud);
                             Contacts.Load(1, CloudContacts::SyncInfoDatabase);
                             Options.Others = &Contacts;
                             CloudContGroups::SyncContGroups(DB, Client, Records, Options, {});
                           });
  }
  // A merge that asks what changed since the sync token the kind's last merge left in Token, as a
  // profile keeps it, and leaves its own there once it ran.
  template <class TSync>
  bool RunKeepingToken(int32_t idDatabase, QString& Token, benchmark::State& State, TSync&& Sync)
  {
    QString NewToken;
    const bool Ran = TBenchDavVault::Run(idDatabase, State, [&](TSyncInfoList& Records) {
      CloudContacts::TContactsSyncOptions Options;
      Options.SyncToken = Token;
      Options.NewSyncToken = &NewToken;
      Sync(Records, Options);
    });
    if (Ran)
      Token = NewToken;
    return Ran;
  }
  QString ContactsToken, GroupsToken;
};

void BM_CloudContactsFirstDownload(benchmark::State& State)
{
  TBook Book;
  std::optional<TContactsVault> Vault;
  TimeMerges(State, [&] { Vault.emplace(); }, [&] { return Vault->Run(Book.URL, State); });
}
BENCHMARK(BM_CloudContactsFirstDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The yardstick of the first download: vdirsyncer's first sync of the same book into a folder of
// card files, its discovery untimed. Run it alternating with the one above.
void BM_CloudContactsVdirsyncerFirstSync(benchmark::State& State)
{
  TBook Book;
  TimeVdirsyncerFirstSync(State, QStringLiteral("carddav"), Book.URL, QStringLiteral(".vcf"));
}
BENCHMARK(BM_CloudContactsVdirsyncerFirstSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// After the first download: a run that finds nothing changed, and one after another client
// changed a single card.
void BM_CloudContactsNoChangeAndOneChange(benchmark::State& State)
{
  TBook Book;
  TContactsVault Vault;
  if (!Vault.Run(Book.URL, State))
    return;
  const bool OneChange = State.range(0) == 1;
  int Changes = 0;
  TimeMerges(
    State,
    [&] {
      if (OneChange)
        ZelkTest::WriteFile(Book.Server.StorageFolder(QUrl(Book.URL).path()) + QStringLiteral("bench-7.vcf"),
                            CardText(7, QStringLiteral("+41 78 %1").arg(++Changes)).toUtf8());
    },
    [&] { return Vault.Run(Book.URL, State); });
}
BENCHMARK(BM_CloudContactsNoChangeAndOneChange)
  ->ArgName("one_change")
  ->Arg(0)
  ->Arg(1)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(3);

// The groups once the 5,000 contacts are in: their first download (30 group cards of about 52
// members each), a run that finds nothing changed, and one after another client added a member
// to one group.
void BM_CloudContactGroups(benchmark::State& State)
{
  TBook Book;
  TContactsVault Vault;
  if (!Vault.Run(Book.URL, State))
    return;
  const int Step = static_cast<int>(State.range(0));  // 0 first download, 1 no change, 2 one change
  if (Step > 0 && !Vault.RunGroups(Book.URL, State))
    return;
  int Changes = 0;
  TimeMerges(
    State,
    [&] {
      if (Step == 2)
        ZelkTest::WriteFile(Book.Server.StorageFolder(QUrl(Book.URL).path()) + QStringLiteral("group-3.vcf"),
                            GroupText(3)
                              .replace(QStringLiteral("END:VCARD"),
                                       QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:bench-%1\r\nEND:VCARD")
                                         .arg(++Changes))
                              .toUtf8());
    },
    [&] { return Vault.RunGroups(Book.URL, State); });
}
// A first download happens once per vault; the later runs are timed a few times each.
BENCHMARK(BM_CloudContactGroups)->ArgName("step")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CloudContactGroups)
  ->ArgName("step")
  ->Arg(1)
  ->Arg(2)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(5);
}
