#include <benchmark/benchmark.h>

#include "BenchKeystrokes.h"
#include "BenchMemory.h"
#include "BenchVault.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <algorithm>
#include <map>
#include <memory>

#include "DovecotServer.h"
#include "TestSupport.h"
#include "app/mail/MailForm.h"
#include "controls/SearchEdit.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeModel.h"
#include "mail/MessageBodySearch.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"
#include "model/items/BlobCompression.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

// The mail view over an Inbox of 50,000 (or 10,000) messages in a vault with a master password:
// from the view's making to its painted list with the resident memory; the find box's
// keystrokes; Enter's search of 10,000 stored bodies, and dovecot's search of the same messages;
// 1,000 selected rows deleted.
namespace
{
struct TMailVault
{
  QString File;
  int32_t Inbox = 0;
};

// The I-th message of the benchmarks' folders: its header block and its text; one message in a
// hundred holds "quarterly forecast" in its body.
QByteArray BenchMessageHeaders(int I)
{
  return QStringLiteral("Return-Path: <s%1@bench.example>\r\nReceived: from mx.bench.example by "
                        "imap.bench.example; Mon, 3 Mar 2025 10:00:00 +0000\r\nFrom: "
                        "=?UTF-8?Q?Sender_N=C2=B0%1?= <s%1@bench.example>\r\nTo: Team <team@bench.example>, "
                        "r%2@bench.example\r\nCc: c%3@bench.example\r\nSubject: Message number %4 about "
                        "the budget\r\nMessage-ID: <m%1@bench.example>\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\n")
    .arg(I)
    .arg(I % 97)
    .arg(I % 31)
    .arg(I % 5000)
    .toUtf8();
}

QByteArray BenchMessageText(int I)
{
  return QStringLiteral("Hello,\r\nthe figures of week %1 are attached, %2.\r\nRegards,\r\nSender %3\r\n")
    .arg(I % 52)
    .arg(I % 100 == 0 ? QStringLiteral("see the quarterly forecast") : QStringLiteral("as agreed"))
    .arg(I)
    .repeated(6)
    .toUtf8();
}

// Rows as the IMAP intake stores them: headers' columns, the headers and the text kept for
// showing.
TMailVault MakeMailVault(const QString& File, int Count)
{
  TDatabase Database;
  CreateAndOpenBenchVault(Database, File);
  Database.ChangePassword(QStringLiteral("bench password"), 0);
  TMailAccountList Accounts(Database);
  TMailAccount* Mail = Accounts.AddNew();
  Mail->SetName(QStringLiteral("Home"));
  Mail->SetUseGlobalFolders(false);
  Mail->Store(false);
  Mail->CreateDefaultFolders();
  Mail->StoreFolders(false);
  Mail->Store(false);
  TMailVault Vault{File, Mail->GetSpecialFolders(mftInbox)};
  Database.StartTransaction(1);
  TSQL& Insert = Database.PrepareWriteSQL(
    1, QStringLiteral("insert into MessageView (idMessage,idParent,idFolder,idAccount,Created,LastChanged,Subject,"
                      "Sent,Received,Status,Unread,MsgSize,Flagged,idMessageStr,idThread,BodyText,Headers) "
                      "values(:P0,0,:P1,:P2,:P3,:P3,:P4,:P3,:P3,0,:P5,:P6,0,:P7,:P7,:P8,:P9)"));
  for (int I = 0; I < Count; ++I)
  {
    Insert.Params(0).SetAsInt64(CreateID(itMessage));
    Insert.Params(1).SetAsInteger(Vault.Inbox);
    Insert.Params(2).SetAsInteger(Mail->GetidAccount());
    SetAsDateTime(Insert.Params(3), TDateTime(45000.0 + I / 500.0));
    Insert.Params(4).SetAsString(QStringLiteral("Message number %1 about the budget").arg(I % 5000));
    Insert.Params(5).SetAsInteger(I % 4 == 0 ? 1 : 0);
    Insert.Params(6).SetAsInteger(1000 + I % 70000);
    Insert.Params(7).SetAsString(QStringLiteral("m%1@bench.example").arg(I));
    QByteArray Text = BenchMessageText(I);
    QBuffer Source(&Text);
    Source.open(QIODevice::ReadOnly);
    Insert.Params(8).SetAsBytes(CompressedValue(Source));
    // The headers the find box decodes: an encoded-word sender, recipients and a copy.
    QByteArray Headers = BenchMessageHeaders(I);
    QBuffer HeaderSource(&Headers);
    HeaderSource.open(QIODevice::ReadOnly);
    Insert.Params(9).SetAsBytes(CompressedValue(HeaderSource));
    Insert.ExecQuery();
  }
  Database.CommitTransaction(1);
  Database.Close();
  return Vault;
}

// Each size is made once for the run and copied for a benchmark that changes it.
const TMailVault& MailVault(int Count)
{
  static ZelkTest::TempDir Dir;
  static std::map<int, TMailVault> Vaults;
  TMailVault& Vault = Vaults[Count];
  if (Vault.File.isEmpty())
    Vault = MakeMailVault(Dir.File(QStringLiteral("mail%1.zelk").arg(Count)), Count);
  return Vault;
}

void OpenVault(TDatabase& Database, const QString& File)
{
  QString Name = File;
  if (!Database.Open(Name, QStringLiteral("bench password")))
    throw std::runtime_error("the benchmark vault does not open");
}

void CloseVault(TDatabase& Database)
{
  Database.Close();
  TDBEvents::DoEvent(dbeAfterClose);
}

std::unique_ptr<TMailForm> ShowInbox(TDatabase& Database, int32_t Inbox)
{
  auto Form = std::make_unique<TMailForm>(Database);
  Form->resize(1300, 700);
  Form->show();
  // As the program's view opens: the view reads its folders and lists the default account's
  // Inbox. Asking for the Inbox once more would read it a second time.
  Form->UpdateData();
  if (Form->ShownFolder() != Inbox)
    Form->ShowFolder(Inbox);
  Form->MessagesVT->viewport()->repaint();
  return Form;
}

// The view made, its Inbox listed and painted (resident_MB); settled_MB once the background read
// of its senders and recipients has been taken in.
void BM_MailViewOpenFolder(benchmark::State& State)
{
  const int Count = int(State.range(0));
  const TMailVault& Vault = MailVault(Count);
  ResetPeak();
  TDatabase Database;
  OpenVault(Database, Vault.File);
  const double OpenMB = StatusKB("VmRSS:") / 1024.0;
  double ResidentMB = 0;
  double SettledMB = 0;
  int Shown = 0;
  for (auto _ : State)
  {
    std::unique_ptr<TMailForm> Form = ShowInbox(Database, Vault.Inbox);
    State.PauseTiming();
    Shown = Form->RowCount();
    ResidentMB = StatusKB("VmRSS:") / 1024.0;
    Form.reset();
    State.ResumeTiming();
  }
  {
    // What the view keeps once the find box's senders and recipients, read in the background,
    // are taken in: the memory the open folder holds from then on.
    std::unique_ptr<TMailForm> Form = ShowInbox(Database, Vault.Inbox);
    while (Form->ReadingAddresses())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    SettledMB = StatusKB("VmRSS:") / 1024.0;
  }
  if (Shown != Count)
    State.SkipWithError("the Inbox does not list every message");
  State.counters["resident_MB"] = ResidentMB;
  State.counters["view_MB"] = ResidentMB - OpenMB;
  State.counters["settled_MB"] = SettledMB;
  CloseVault(Database);
}
BENCHMARK(BM_MailViewOpenFolder)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A text typed into the find box a letter at a time and taken back, each keystroke until the
// list is painted again, once the view has read the folder's senders and recipients in the
// background (read_ms: from the painted list until that read was taken in).
void BM_MailViewFindKeystroke(benchmark::State& State)
{
  const int Count = int(State.range(0));
  const TMailVault& Vault = MailVault(Count);
  TDatabase Database;
  OpenVault(Database, Vault.File);
  {
    std::unique_ptr<TMailForm> Form = ShowInbox(Database, Vault.Inbox);
    QElapsedTimer Read;
    Read.start();
    while (Form->ReadingAddresses())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    State.counters["read_ms"] = double(Read.nsecsElapsed()) / 1e6;
    TimeKeystrokes(State, TypedAndTakenBack(QStringLiteral("number 4242")), [&Form](const QString& Text) {
      Form->FindCB->setText(Text);
      Form->MessagesVT->viewport()->repaint();
    });
    if (Form->RowCount() != Count)
      State.SkipWithError("the find did not clear");
  }
  CloseVault(Database);
}
BENCHMARK(BM_MailViewFindKeystroke)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The stored bodies of a folder searched for a text, on a connection of the search's own as
// the worker does.
void BM_MailBodySearch(benchmark::State& State)
{
  const int Count = int(State.range(0));
  const TMailVault& Vault = MailVault(Count);
  TDatabase Database;
  OpenVault(Database, Vault.File);
  size_t Found = 0;
  for (auto _ : State)
  {
    std::unique_ptr<TDB> Own = Data::CreateDB(Database);
    Found = SearchMessageBodies(*Own, Vault.Inbox, QStringLiteral("Quarterly Forecast")).size();
  }
  if (Found != size_t(Count / 100))
    State.SkipWithError("the search did not find every message holding the text");
  CloseVault(Database);
}
BENCHMARK(BM_MailBodySearch)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same messages in a dovecot mailbox on loopback, searched by the server itself (UID SEARCH
// TEXT, dovecot without a full-text index): the yardstick of the stored bodies' search above.
// The first search of a run reads every message; the later ones find what dovecot cached.
void BM_DovecotTextSearch(benchmark::State& State)
{
  const int Count = int(State.range(0));
  ZelkTest::TDovecotServer Server{QList<std::pair<QString, QString>>{}};
  TMailSocketSettings Settings;
  Settings.Host = QStringLiteral("127.0.0.1");
  Settings.Port = uint16_t(Server.Port());
  Settings.TimeoutSeconds = 120;
  TMailSocket Socket(Settings);
  Socket.Connect();
  TIMAP4 Client(Socket);
  Client.ReadGreeting();
  if (!Client.Login(ZelkTest::TDovecotServer::User, ZelkTest::TDovecotServer::Password))
  {
    State.SkipWithError("no sign-in to dovecot");
    return;
  }
  for (int I = 0; I < Count; ++I)
    if (!Client.AppendMsgNoEncodeFromStream(QStringLiteral("INBOX"), BenchMessageHeaders(I) + "\r\n" + BenchMessageText(I),
                                            QString(), QDateTime()))
    {
      State.SkipWithError("dovecot refused a message");
      return;
    }
  if (!Client.Select(QStringLiteral("INBOX")))
  {
    State.SkipWithError("the Inbox does not open");
    return;
  }
  QList<qint64> Found;
  double FirstMs = -1;
  for (auto _ : State)
  {
    QElapsedTimer Search;
    Search.start();
    Found.clear();
    Client.UIDSearch(QByteArrayLiteral("TEXT \"Quarterly Forecast\""), Found);
    if (FirstMs < 0)
      FirstMs = double(Search.nsecsElapsed()) / 1e6;
  }
  if (Found.size() != Count / 100)
    State.SkipWithError("dovecot did not find every message holding the text");
  State.counters["first_ms"] = FirstMs;
  Client.Logout();
}
BENCHMARK(BM_DovecotTextSearch)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 selected rows deleted (moved to Deleted Items, read) until the list is painted again;
// an account that takes no mail from a server, so nothing follows in the background.
void BM_MailViewDelete1000(benchmark::State& State)
{
  const int Count = int(State.range(0));
  const TMailVault& Vault = MailVault(Count);
  TDatabase Database;
  OpenVault(Database, Vault.File);
  {
    std::unique_ptr<TMailForm> Form = ShowInbox(Database, Vault.Inbox);
    int Before = 0;
    for (auto _ : State)
    {
      State.PauseTiming();
      Before = Form->RowCount();
      // The first 1,000 rows, as a click and a Shift+click select them.
      const auto& Rows = Form->MessagesVT->Model().Root().Children;
      const QItemSelection Range(Form->MessagesVT->Model().IndexOf(Rows.front().get()),
                                 Form->MessagesVT->Model().IndexOf(Rows[std::min<size_t>(999, Rows.size() - 1)].get()));
      Form->MessagesVT->selectionModel()->select(Range,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      State.ResumeTiming();
      Form->DeleteMI->trigger();
      // The news of the folders the delete sends are part of it: they must not read the folder
      // again.
      QApplication::processEvents();
      Form->MessagesVT->viewport()->repaint();
    }
    if (Form->RowCount() != Before - 1000)
      State.SkipWithError("the rows did not leave the Inbox");
  }
  CloseVault(Database);
}
BENCHMARK(BM_MailViewDelete1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
