// Android syncs over a loopback connection: the first run that brings a phone's 1,000 or 10,000
// entries into an empty vault, the second run over 10,000 paired entries with nothing changed,
// both phases and the groups (goal: at most 1 s of desktop time), with its peak memory; and an
// unchanged run over 5,000 contacts and 5,000 to-dos (goal: at most 2 s).
// The phone's side is a small scripted client in this file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <sys/resource.h>

#include "BenchVault.h"
#include "PhoneFirstRun.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntryList.h"

namespace
{
// UUID and Master tie the two ends together. The desktop's profile stores both, while the scripted
// phone announces itself with UUID and encrypts its check text, user names and passwords with
// Master, so a change to either must reach both sides.
const QString UUID = QStringLiteral("BENCH-ANDROID");
const QString Master = QStringLiteral("bench android master");
constexpr int ClientID = 4711;

// The phone: answers the information request with every entry's id and change time, the
// requests of ids with those entries whole, and confirms pushes.
class TBenchAndroid
{
public:
  explicit TBenchAndroid(int Entries, int Contacts = 0, int ToDos = 0)
    : FEntries(Entries), FContacts(Contacts), FToDos(ToDos)
  {
    // The lambda holds this, and the socket serves as context object, so the connection ends with
    // the socket and Read is not called on a destroyed phone.
    QObject::connect(&FSocket, &QTcpSocket::readyRead, &FSocket, [this] { Read(); });
  }

  // Plays one sync run from the phone's side: connects, sends the phone's information, then
  // processes events while Read and Answer serve the desktop's requests, until Answer sets FDone
  // or ten minutes have passed. It returns false when the connection fails or the limit is
  // reached. One phone can run several exchanges in turn, and FTaskLists carries over between
  // them.
  bool Exchange(uint16_t Port)
  {
    // A run before this one left FDone true. Without the reset the wait loop would end at once and
    // report success for an exchange that never took place.
    FDone = false;
    FSocket.connectToHost(QStringLiteral("127.0.0.1"), Port);
    // This can succeed before the server's event handler runs, because the system completes a TCP
    // connection to a listening port by itself.
    if (!FSocket.waitForConnected(5000))
      return false;
    // The phone's clock agrees with the desktop's.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FSocket.write(QStringLiteral("<command><type>4</type><id>3</id><UUID>%1</UUID><ClientID>%2</ClientID>"
                                 "<syncVersion>10</syncVersion><NOW><day>%3</day><month>%4</month><year>%5</year>"
                                 "<hour>%6</hour><minute>%7</minute><second>%8</second><millisecond>0</millisecond>"
                                 "</NOW></command>")
                    .arg(UUID)
                    .arg(ClientID)
                    .arg(now.date().day())
                    .arg(now.date().month())
                    .arg(now.date().year())
                    .arg(now.time().hour())
                    .arg(now.time().minute())
                    .arg(now.time().second())
                    .toUtf8());
    // The second command follows the information on the same stream, and only a phone that has
    // contacts sends it.
    if (FContacts > 0)
      FSocket.write(QByteArrayLiteral("<command><type>4</type><id>9</id><newContactsType>1</newContactsType></command>"));
    QElapsedTimer limit;
    limit.start();
    while (!FDone && limit.elapsed() < 600000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    FSocket.disconnectFromHost();
    // With nothing left to write, disconnectFromHost can close the socket at once, and there is
    // then no disconnection left to wait for. The processEvents call after it gives events still
    // queued a turn before the next run.
    if (FSocket.state() != QAbstractSocket::UnconnectedState)
      FSocket.waitForDisconnected(2000);
    QCoreApplication::processEvents();
    return FDone;
  }

private:
  // Collects the text after each opening tag up to the next angle bracket, in message order. For
  // the name "id", "<id>2</id><id>7</id>" gives "2" and "7", while "<ClientID>" does not match
  // because the bracket is part of the search. It is a plain text search, so entities stay
  // undecoded and an element that starts with a child gives an empty text.
  static QStringList Texts(const QString& message, const QString& name)
  {
    QStringList texts;
    const QString open = QStringLiteral("<%1>").arg(name);
    for (qsizetype at = message.indexOf(open); at >= 0; at = message.indexOf(open, at + 1))
    {
      const qsizetype start = at + open.size();
      texts << message.mid(start, message.indexOf(u'<', start) - start);
    }
    return texts;
  }

  // Builds the type 11 answer in two forms. With InfoOnly it lists ids 1 to FEntries with their
  // change times and ignores IDs; otherwise it sends just the entries named in IDs, with title,
  // user name and password. Both forms carry the encrypted check text.
  QString Page(bool InfoOnly, const QStringList& IDs) const
  {
    QString text = QStringLiteral("<command><type>11</type><id>0</id><checkText>%1</checkText>")
                     .arg(PhoneCipher::Encrypt(Master, TAndroidServerExt::CheckText()));
    if (InfoOnly)
      text += QStringLiteral("<types></types><groups></groups>");
    text += QStringLiteral("<passwords>");
    // The change time is the same constant in both forms and in every run, which is what makes a
    // later run find the phone unchanged. Id 7 becomes "Entry 7" with user7 and secret7. Passing
    // the texts to one arg call fills all places in a single pass, so a percent sign in an
    // encrypted text could not be taken for a place marker.
    auto entry = [&](const QString& id) {
      text += QStringLiteral("<password><id>%1</id><lastModified>2020-01-01 00:00:00</lastModified>").arg(id);
      if (!InfoOnly)
        text += QStringLiteral("<title>Entry %1</title><username>%2</username><password>%3</password>")
                  .arg(id, PhoneCipher::Encrypt(Master, QStringLiteral("user") + id),
                       PhoneCipher::Encrypt(Master, QStringLiteral("secret") + id));
      text += QStringLiteral("</password>");
    };
    if (InfoOnly)
      for (int i = 1; i <= FEntries; ++i)
        entry(QString::number(i));
    else
      for (const QString& id : IDs)
        entry(id);
    return text + QStringLiteral("</passwords></command>");
  }

  // A page of to-dos (type 8) or contacts (type 20): every id and change time, or the items
  // asked for whole.
  QString KindPage(int Type, int Count, const QString& Item, bool InfoOnly, const QStringList& IDs) const
  {
    QString text = QStringLiteral("<command><type>%1</type><id>0</id>").arg(Type);
    if (InfoOnly && Type == 20)
      text += QStringLiteral("<types></types><groups></groups>");
    // Returns the lists kept from earlier type 10 messages, so the desktop finds its own lists on
    // the phone in later runs. The element is empty until such a message has come.
    if (InfoOnly && Type == 8)
      text += QStringLiteral("<taskLists>") + FTaskLists + QStringLiteral("</taskLists>");
    // The plural is made by adding an s to Item: "task" gives "tasks" and "contact" gives
    // "contacts". Item must therefore be the singular tag name.
    text += QStringLiteral("<%1s>").arg(Item);
    // Every place numbered 1 takes the same id, so contact 12 is First12 Last12 with the number
    // +49 30 12. As with the entries, the constant change time keeps later runs unchanged.
    auto element = [&](const QString& id) {
      text += QStringLiteral("<%1><id>%2</id><lastChanged>2020-01-01 00:00:00</lastChanged>").arg(Item, id);
      if (!InfoOnly && Type == 8)
        text += QStringLiteral("<title>To-do %1</title><notes>Notes of to-do %1</notes>").arg(id);
      else if (!InfoOnly)
        text += QStringLiteral("<firstName>First%1</firstName><lastName>Last%1</lastName><phones><phone><type>1</type>"
                               "<value>+49 30 %1</value></phone></phones>")
                  .arg(id);
      text += QStringLiteral("</%1>").arg(Item);
    };
    // The list form counts up to Count and ignores IDs; the whole form follows IDs and ignores
    // Count.
    if (InfoOnly)
      for (int i = 1; i <= Count; ++i)
        element(QString::number(i));
    else
      for (const QString& id : IDs)
        element(id);
    return text + QStringLiteral("</%1s></command>").arg(Item);
  }

  // Picks the answer by searching the message for a type element, and the first branch that
  // matches wins, so the order of the tests matters. For types 9, 12 and 21 the message's own id
  // chooses the form: 2 asks for the list, and with another id the ids after it name the items to
  // send whole.
  void Answer(const QString& message)
  {
    // The message's own id comes first in the text, hence value(0) for it and mid(1) for the
    // items. On a message without ids, value(0) gives an empty string instead of failing.
    const QStringList ids = Texts(message, QStringLiteral("id"));
    // Confirms a push by returning code 0 for each operation number found, under the type that was
    // received.
    const auto statuses = [&](int type) {
      QString text = QStringLiteral("<command><type>%1</type><id>0</id><statuses>").arg(type);
      for (const QString& opNum : Texts(message, QStringLiteral("opNum")))
        text += QStringLiteral("<status><opNum>%1</opNum><code>0</code></status>").arg(opNum);
      FSocket.write((text + QStringLiteral("</statuses></command>")).toUtf8());
    };
    if (message.contains(QStringLiteral("<type>23</type>")))
      FSocket.write(QByteArrayLiteral("<command><type>25</type><id>0</id><attachments/></command>"));
    else if (message.contains(QStringLiteral("<type>9</type>")))
      FSocket.write(KindPage(8, FToDos, QStringLiteral("task"), ids.value(0) == u"2", ids.mid(1)).toUtf8());
    else if (message.contains(QStringLiteral("<type>21</type>")))
      FSocket.write(KindPage(20, FContacts, QStringLiteral("contact"), ids.value(0) == u"2", ids.mid(1)).toUtf8());
    else if (message.contains(QStringLiteral("<type>10</type>")))
    {
      // The phone keeps the lists it is sent.
      for (qsizetype at = message.indexOf(QStringLiteral("<taskList>")); at >= 0;
           at = message.indexOf(QStringLiteral("<taskList>"), at + 1))
      {
        // The closing tag has 11 characters, so end + 11 - at covers the whole element. The
        // expression then strips the opNum and operation elements, which belong to the push, and
        // the back reference makes each closing tag match its opening one. What remains can be
        // sent back as a stored list.
        const qsizetype end = message.indexOf(QStringLiteral("</taskList>"), at);
        FTaskLists += message.mid(at, end + 11 - at).remove(QRegularExpression(QStringLiteral("<(opNum|operation)>[^<]*</\\1>")));
      }
      statuses(10);
    }
    else if (message.contains(QStringLiteral("<type>22</type>")))
      statuses(22);
    else if (message.contains(QStringLiteral("<type>12</type>")))
      FSocket.write(Page(ids.value(0) == u"2", ids.mid(1)).toUtf8());
    else if (message.contains(QStringLiteral("<type>13</type>")))
    {
      // Unlike the other confirmations, this one also gives each item an id on the phone, taken
      // from its operation number: operation 5 is answered with code 0 and id 5.
      QString text = QStringLiteral("<command><type>13</type><id>0</id><statuses>");
      for (const QString& opNum : Texts(message, QStringLiteral("opNum")))
        text += QStringLiteral("<status><opNum>%1</opNum><code>0</code><id>%1</id></status>").arg(opNum);
      FSocket.write((text + QStringLiteral("</statuses></command>")).toUtf8());
    }
    else if (message.contains(QStringLiteral("<type>4</type>")) &&
             (ids.value(0) == u"2" || ids.value(0) == u"6"))
      FDone = ids.value(0) == u"2";
  }

  // TCP keeps no message borders, so one read may bring part of a message or several. Bytes gather
  // in FBuffer until a closing command tag is there, and each complete message is answered in
  // order.
  void Read()
  {
    FBuffer += FSocket.readAll();
    const QByteArray end = QByteArrayLiteral("</command>");
    for (qsizetype at = FBuffer.indexOf(end); at >= 0; at = FBuffer.indexOf(end))
    {
      // Decoding waits for the whole message, so a UTF-8 character split between two reads is not
      // damaged.
      const QString message = QString::fromUtf8(FBuffer.left(at + end.size()));
      FBuffer.remove(0, at + end.size());
      Answer(message);
    }
  }

  QTcpSocket FSocket;
  QByteArray FBuffer;
  const int FEntries;
  const int FContacts;
  const int FToDos;
  // Stands for the phone's own storage: Exchange does not clear it, and type 10 messages append to
  // it.
  QString FTaskLists;
  bool FDone = false;
};

// A profile paired with the phone that syncs password entries.
TThreadParam& PasswordsProfile(TThreadParamList& Profiles)
{
  // The reference points to an item of Profiles, so the list must outlive whatever uses the
  // profile.
  TThreadParam& profile = *Profiles.AddNew();
  profile.SetSyncType(stAndroid);
  profile.SetItemTypes(ItemTypeBit(itPassEntry));
  profile.FParams.SetValue(PhoneProfile::DeviceIDKey, UUID);
  // Port 0 lets the system choose a free port, which is why the benchmarks ask the server for its
  // port before each exchange.
  profile.FParams.SetValue(PhoneProfile::PortKey, QStringLiteral("0"));
  profile.FParams.SetValue(PhoneProfile::ConfirmationKey, QStringLiteral("1"));
  profile.FParams.SetValue(QStringLiteral("SyncAttachm"), QStringLiteral("0"));
  Profiles.Store(false);
  PhoneProfile::StoreMasterPass(profile, Master);
  return profile;
}

// The first run of a phone with the argument's entries and an empty vault: the information
// list, the entries fetched whole 50 a message, stored and recorded. Each iteration starts from
// a new vault, which is not timed.
void BM_AndroidSyncFirstRun(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  MeasurePhoneFirstRuns(state, count, [count](TDatabase& database) {
    // A std::function needs copyable captures, so the objects are held by shared pointers. The
    // profile list is captured although the body does not name it, because the sync works on a
    // profile inside it.
    auto profiles = std::make_shared<TThreadParamList>(database);
    auto sync = std::make_shared<TAndroidSync>(database, PasswordsProfile(*profiles), nullptr);
    sync->Server().SetAnnounceSender([](const QString&, const QByteArray&) {});
    auto phone = std::make_shared<TBenchAndroid>(count);
    return std::function<bool()>([profiles, sync, phone] { return phone->Exchange(sync->Server().Port()); });
  });
}
BENCHMARK(BM_AndroidSyncFirstRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AndroidSyncUnchanged10000(benchmark::State& state)
{
  // Declared before the database so that it is destroyed after it, when the vault's file is no
  // longer in use.
  QTemporaryDir dir;
  TDatabase database;
  CreateAndOpenBenchVault(database, dir.filePath(QStringLiteral("bench.zelk")));
  TThreadParamList profiles(database);
  TThreadParam& profile = PasswordsProfile(profiles);
  TAndroidSync sync(database, profile, nullptr);
  sync.Server().SetAnnounceSender([](const QString&, const QByteArray&) {});
  TBenchAndroid phone(10000);
  // The first run brings the phone's entries into the empty vault; the timed ones find nothing
  // changed on either side.
  if (!phone.Exchange(sync.Server().Port()))
  {
    state.SkipWithError("the first run did not end");
    return;
  }
  // Checks the starting state, so that a run over a partly filled vault is not reported as the
  // time for 10,000 entries.
  TPassEntryList entries(database);
  entries.LoadAll();
  if (entries.Count() != 10000)
  {
    state.SkipWithError("the first run did not bring the entries");
    return;
  }
  for (auto _ : state)
    if (!phone.Exchange(sync.Server().Port()))
      state.SkipWithError("the run did not end");
  // Linux gives ru_maxrss in KiB, so 204,800 is reported as 200. It is the peak of the whole
  // process so far and includes the setup and benchmarks run earlier in it.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_AndroidSyncUnchanged10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AndroidSyncContactsToDosUnchanged5000(benchmark::State& state)
{
  QTemporaryDir dir;
  TDatabase database;
  CreateAndOpenBenchVault(database, dir.filePath(QStringLiteral("bench.zelk")));
  TThreadParamList profiles(database);
  TThreadParam& profile = *profiles.AddNew();
  profile.SetSyncType(stAndroid);
  profile.FParams.SetValue(PhoneProfile::DeviceIDKey, UUID);
  profile.FParams.SetValue(PhoneProfile::PortKey, QStringLiteral("0"));
  profiles.Store(false);
  // The phone proves its master password before the contacts and to-dos.
  PhoneProfile::StoreMasterPass(profile, Master);
  TAndroidSync sync(database, profile, nullptr);
  // The kinds are chosen on the sync itself here; the profile is given no item types.
  sync.SetKinds(ItemTypeBit(itContact) | ItemTypeBit(itToDo));
  sync.Server().SetAnnounceSender([](const QString&, const QByteArray&) {});
  TBenchAndroid phone(0, 5000, 5000);
  // The first run brings the phone's contacts and to-dos into the empty vault.
  if (!phone.Exchange(sync.Server().Port()))
  {
    state.SkipWithError("the first run did not end");
    return;
  }
  // Both kinds bring 5,000 items, so only the sum of 10,000 shows that each was paired in full.
  if (database.ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfoView where idDatabase in (-6,-14)")) !=
      10000)
  {
    state.SkipWithError("the first run did not pair the items");
    return;
  }
  for (auto _ : state)
    if (!phone.Exchange(sync.Server().Port()))
      state.SkipWithError("the run did not end");
  // Run after the timed loop, this count shows whether to-dos were doubled or lost. It does not
  // compare their contents.
  if (database.ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoEditView")) != 5000)
    state.SkipWithError("the runs changed the to-dos");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_AndroidSyncContactsToDosUnchanged5000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
