// Any sequence of pages a phone may send, through a real loopback connection to the iPhone or
// the Android server and on into its sync engine, against a vault of its own in a temporary
// folder: device information, check texts, data pages of every kind, statuses, in any order,
// malformed or oversized. The engine may run with every kind it can merge, so that a page of one
// kind that reaches another kind's phase is found as a crash here.
//
// The input's first byte picks the engine (bit 0: Android), the answer to a mass deletion
// (bit 1: yes), the kinds (bit 2: every kind the engine merges, otherwise the password entries
// alone, as the profiles of this build) and whether the profile confirmed password sync (bit 3
// clear) or not, when the phone's password pull only proves it before the other kinds; the rest
// is the byte stream the phone writes, a message at a time, after which it leaves. Two
// markers in the stream stand for what a phone paired with the profile knows and a fuzzer cannot
// guess: "@ID@" for its id, "@CHECK@" for the check text of the profile's master password.
// Only a crash, a sanitizer's report or a hang is a finding: whatever the stream holds, the
// connection ends, and every input starts from the same vault. The vault is opened once per
// process and put back to its first state after each input (every row the input's profile,
// entries and run added is deleted), since the database engine's close of a vault now and then
// does not return: an input that closed a vault of its own stopped a search on a timeout.
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Prompt.h"
#include "mobile/android/ASAnnounceThread.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/android/NoteSheetConverter.h"
#include "mobile/android/RichSheetConverter.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/ItemTypeSet.h"
#include "model/items/SyncType.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"

using namespace ZelkTest;

// The engine's statements run inside the Firebird engine, which keeps process-wide state
// until it is unloaded, after the leak check (tests/sanitizers/lsan.supp names it).
extern "C" const char* __lsan_default_options()
{
  return "suppressions=" ZELK_FUZZ_SOURCE_DIR "/tests/sanitizers/lsan.supp:print_suppressions=0";
}

extern "C" const char* __asan_default_options()
{
  // As the test programs run: see tests/support/TestMain.cpp.
  return "detect_stack_use_after_return=0:intercept_tls_get_addr=0";
}

namespace
{
const QString PairedID = QStringLiteral("FUZZ-PHONE");
const QString Master = QStringLiteral("phone-pass");
// Longer than any sane exchange of the seeds; a stream that keeps the engine busy beyond it is
// a hang.
constexpr int RunMilliseconds = 8000;

// The vault every input runs against, and what its first state holds: the keys of the rows in
// each table the new vault filled itself (its parameters, users, field definitions). After each
// input a table empty then is emptied and a filled one loses the rows of keys it did not hold;
// each must then hold as many rows as at first, or the input left something behind that this
// target does not put back (a first row deleted, a row added to a filled table without a
// one-column key), and the search stops on it. A first row whose values an input changed is not
// put back: only keys and counts are compared.
class TSharedVault
{
public:
  TSharedVault()
  {
    TDatabase& db = DB();
    TSQL& SQL = db.ExecReadSQL(
      "select trim(r.rdb$relation_name),(select max(trim(s.rdb$field_name)) from rdb$relation_constraints c "
      "join rdb$index_segments s on s.rdb$index_name=c.rdb$index_name where c.rdb$relation_name=r.rdb$relation_name "
      "and c.rdb$constraint_type='PRIMARY KEY' having count(*)=1) from rdb$relations r where "
      "coalesce(r.rdb$system_flag,0)=0 and r.rdb$view_blr is null and r.rdb$relation_name<>'CONNECTIONS' order by 1");
    for (; !SQL.Eof(); SQL.Next())
      FTables.push_back({SQL.Fields(0).AsString(), SQL.Fields(1).AsString(), {}, 0});
    SQL.Close();
    for (TTable& table : FTables)
    {
      table.FirstCount = Count(table, false);
      if (table.FirstCount == 0 || table.Key.isEmpty())
        continue;
      TSQL& Keys = db.ExecReadSQL("select cast(" + table.Key + " as varchar(60)) from " + table.Name + " /*$NoCr*/");
      for (; !Keys.Eof(); Keys.Next())
        table.FirstKeys << "'" + Keys.Fields(0).AsString().replace("'", "''") + "'";
      Keys.Close();
    }
  }

  TDatabase& DB() { return FVault.DB(); }

  void PutBack()
  {
    TDatabase& db = DB();
    for (int idTR : {1, 2})
      if (db.InTransaction(idTR))
        db.RollbackTransaction(idTR);
    // The delete triggers write to other tables and the references order the deletes: a few
    // passes empty them all, a delete that a reference refuses going again in the next pass.
    for (int pass = 0; pass < 6; ++pass)
    {
      QString script;
      for (const TTable& table : FTables)
        if (Count(table, true) > 0)
          script += "delete from " + table.Name + Added(table) + " /*$NoCr*/;\nCOMMIT;\n";
      if (script.isEmpty())
        break;
      db.ExecSQLStrings(1, script, false, true);
    }
    for (const TTable& table : FTables)
      ZelkFuzz::Check(Count(table, false) == table.FirstCount,
                      ("the vault is back in its first state: table " + table.Name).toUtf8().constData());
  }

private:
  struct TTable
  {
    QString Name;
    QString Key;  // the one column of its primary key; empty without one
    QStringList FirstKeys;
    int64_t FirstCount;
  };

  // The condition that picks a table's rows of keys its first state did not hold; none for a
  // table without a key, whose added rows only its count shows.
  static QString Added(const TTable& Table)
  {
    if (Table.FirstCount == 0)
      return {};
    if (Table.FirstKeys.isEmpty())
      return QStringLiteral(" where 1=0");
    return " where cast(" + Table.Key + " as varchar(60)) not in (" + Table.FirstKeys.join(',') + ")";
  }

  // Its rows, or only those Added.
  int64_t Count(const TTable& Table, bool OnlyAdded)
  {
    TSQL& SQL =
      DB().ExecReadSQL("select count(*) from " + Table.Name + (OnlyAdded ? Added(Table) : QString()) + " /*$NoCr*/");
    const int64_t count = SQL.Fields(0).AsInt64();
    SQL.Close();
    return count;
  }

  TModelTestVault FVault;
  std::vector<TTable> FTables;
};

// A profile paired with the phone that syncs every kind and a few entries, added to the shared
// vault for one input.
struct TRun
{
  TRun(TDatabase& DB, bool Android, bool KeepDeletions, bool EveryKind, bool PasswordsConfirmed)
  {
    Prompt.MessageAnswers.assign(16, KeepDeletions ? IDYES : IDNO);
    Profiles = std::make_unique<TThreadParamList>(DB);
    Profile = Profiles->AddNew();
    Profile->SetSyncType(Android ? stAndroid : stiPhone);
    Profile->SetName(QStringLiteral("Phone"));
    Profile->SetItemTypes(ItemTypeBit(itPassEntry));
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, PairedID);
    Profile->FParams.SetValue(PhoneProfile::PortKey, QStringLiteral("0"));
    Profile->FParams.SetValue(PhoneProfile::ConfirmationKey,
                              PasswordsConfirmed ? QStringLiteral("1") : QStringLiteral("0"));
    // The entries' attachments travel with every kind only.
    Profile->FParams.SetValue(QStringLiteral("SyncAttachm"), EveryKind ? QStringLiteral("1") : QStringLiteral("0"));
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);
    TPassEntryList entries(DB);
    for (const char* title : {"Mail", "Bank", "Shop"})
    {
      TPassEntry* entry = entries.AddNew();
      entry->SetFieldByID(801, QString::fromLatin1(title));
      entry->SetFieldByID(803, QStringLiteral("secret"));
    }
    entries.Store(false);
  }

  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  TTestLanguage Language{std::initializer_list<int>{4241}};
  TTestPrompt Prompt;
  std::unique_ptr<TThreadParamList> Profiles;
  TThreadParam* Profile = nullptr;
};

QByteArray Stream(const uint8_t* data, size_t size, bool Android)
{
  QByteArray stream(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString check =
    PhoneCipher::Encrypt(Master, Android ? TAndroidServerExt::CheckText() : PhoneCipher::CheckText());
  stream.replace("@ID@", PairedID.toUtf8());
  stream.replace("@CHECK@", check.toUtf8());
  return stream;
}

// The phone: connects and writes the stream a message at a time (cut after each end tag), the
// next one as soon as the desktop spoke or 100 ms went by without a word, as a phone answers
// requests and a hostile peer does not wait for them; after the last it leaves. Everything runs
// on this thread, also while a handler of the server waits inside its own loop for an answer.
void Play(uint16_t Port, const QByteArray& Bytes, const std::function<bool()>& Connected)
{
  QList<QByteArray> pieces;
  for (qsizetype from = 0; from < Bytes.size();)
  {
    const qsizetype end = Bytes.indexOf("</command>", from);
    const qsizetype next = end < 0 ? Bytes.size() : end + 10;
    pieces << Bytes.mid(from, next - from);
    from = next;
  }
  QTcpSocket phone;
  phone.connectToHost(QStringLiteral("127.0.0.1"), Port);
  if (!phone.waitForConnected(2000))
    ZelkFuzz::Check(false, "the server takes the connection");
  qsizetype sent = 0;
  QTimer step;
  step.setInterval(100);
  auto sendNext = [&] {
    if (phone.state() != QAbstractSocket::ConnectedState)
      return;
    if (sent < pieces.size())
      phone.write(pieces[sent++]);
    else
    {
      step.stop();
      phone.disconnectFromHost();
    }
  };
  QObject::connect(&step, &QTimer::timeout, sendNext);
  QObject::connect(&phone, &QTcpSocket::readyRead, [&] {
    const QByteArray said = phone.readAll();
    if (qEnvironmentVariableIsSet("ZELK_FUZZ_LOG"))
      std::fprintf(stderr, "desktop: %s\n", said.left(300).constData());
    step.start();
    sendNext();
  });
  QElapsedTimer timer;
  timer.start();
  while (!Connected() && timer.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  step.start();
  while ((Connected() || phone.state() == QAbstractSocket::ConnectedState) && timer.elapsed() < RunMilliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ZelkFuzz::Check(!Connected(), "the connection ends once the phone left");
}

// The application the sockets need, once per process; LLVMFuzzerInitialize (FuzzSupport.cpp)
// has set the environment before.
TSharedVault& SetUpOnce()
{
  static int argc = 1;
  static char name[] = "PhoneEngines";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
  // libFuzzer's timer signal would interrupt the database engine's file locks, which it does
  // not try again: the calls it interrupts restart instead.
  struct sigaction alarm = {};
  sigaction(SIGALRM, nullptr, &alarm);
  alarm.sa_flags |= SA_RESTART;
  sigaction(SIGALRM, &alarm, nullptr);
  // No datagram and no Bonjour announcement leaves the machine.
  TASAnnounceThread::SetDefaultSender([](const QString&, const QByteArray&) {});
  Bonjour::Unload();
  static TRichSheetConverter noteSheets(TRichSheetConverter::RTFCodec());
  NoteSheets::SetConverter(&noteSheets);
  static TSharedVault vault;
  return vault;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  static TSharedVault& vault = SetUpOnce();
  const bool android = data[0] & 1;
  const bool keepDeletions = data[0] & 2;
  const bool everyKind = data[0] & 4;
  const bool passwordsConfirmed = !(data[0] & 8);
  const QByteArray bytes = Stream(data + 1, size - 1, android);
  {
    TRun run(vault.DB(), android, keepDeletions, everyKind, passwordsConfirmed);
    const TItemTypes kinds = everyKind ? ItemTypeBit(itContact) | ItemTypeBit(itTask) | ItemTypeBit(itToDo) |
                                           ItemTypeBit(itNote) | ItemTypeBit(itPassEntry)
                                       : ItemTypeBit(itPassEntry);
    // ZELK_FUZZ_LOG=1 prints the engine's log, to see how far an input gets.
    const bool log = qEnvironmentVariableIsSet("ZELK_FUZZ_LOG");
    auto print = [log](const QString& line) {
      if (log)
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    };
    if (android)
    {
      TAndroidSync sync(vault.DB(), *run.Profile, nullptr);
      sync.OnLog = print;
      sync.SetKinds(kinds);
      Play(sync.Server().Port(), bytes, [&] { return sync.Server().ClientConnected(); });
    }
    else
    {
      TiPhoneSync sync(vault.DB(), *run.Profile, nullptr);
      sync.OnLog = print;
      sync.SetSyncItems(kinds);
      Play(sync.Server().Port(), bytes, [&] { return sync.Server().ClientConnected(); });
    }
  }
  vault.PutBack();
  return 0;
}
