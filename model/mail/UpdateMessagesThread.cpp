/*
 * Rebuilds the reply links, thread ids and address rows of stored mail from each message's
 * compressed headers. UpdateMessages queues the folders that hold messages, switches triggers and
 * indexes off, and lets two workers drain the queue while it polls their atomic counters for
 * progress. Each worker reads a folder in order of Created, looking up parents in maps filled by
 * the rows before, and commits once per folder. Errors are kept as text in the worker and raised
 * again by UpdateMessages only after triggers and indexes are back on.
 */
#include "model/mail/UpdateMessagesThread.h"

#include <chrono>
#include <zlib.h>

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/MailHeaders.h"
#include "platform/core/Exception.h"

namespace
{
constexpr int RebuildingMessagesText = /*lang*/ 3327;

// A header block larger than this is no header block.
constexpr qsizetype MaxHeaderBytes = 16 * 1024 * 1024;

// The inflated header blob; empty when it does not inflate.
QByteArray Inflate(const QByteArray& Data)
{
  if (Data.isEmpty())
    return {};
  z_stream Stream{};
  if (inflateInit(&Stream) != Z_OK)
    return {};
  QByteArray Result;
  char Chunk[16384];
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
  Stream.avail_in = static_cast<uInt>(Data.size());
  int Status = Z_OK;
  while (Status == Z_OK)
  {
    Stream.next_out = reinterpret_cast<Bytef*>(Chunk);
    Stream.avail_out = sizeof(Chunk);
    Status = inflate(&Stream, Z_NO_FLUSH);
    if (Status != Z_OK && Status != Z_STREAM_END)
      break;
    Result.append(Chunk, static_cast<qsizetype>(sizeof(Chunk) - Stream.avail_out));
    // When the input is used up and Chunk still has room, zlib has no more to give, so the loop
    // ends with Status at Z_OK and a truncated stream comes back empty. A full Chunk may mean
    // pending output, so another round is needed even without input.
    if (Result.size() > MaxHeaderBytes || (Status == Z_OK && Stream.avail_in == 0 && Stream.avail_out != 0))
      break;
  }
  inflateEnd(&Stream);
  return Status == Z_STREAM_END ? Result : QByteArray();
}

// A Message-ID or thread id as the column holds it. Every id is cut the same way, so a cut
// id still finds the message it names.
QByteArray ColumnId(const QByteArray& Id)
{
  return Id.left(TUpdateMessagesThread::MaxIdLength);
}

QByteArray HeaderId(const QByteArray& Name, const QList<QByteArray>& Lines)
{
  // The cut comes after the brackets are removed, so they don't count towards the 255 bytes.
  return ColumnId(MailHeaders::RemoveBrackets(MailHeaders::GetHeaderValue(Name, Lines).trimmed()));
}
}

bool TFolderQueue::Take(int32_t& idFolder)
{
  std::lock_guard Guard(FLock);
  if (FFolders.empty())
    return false;
  idFolder = FFolders.front();
  FFolders.pop_front();
  return true;
}

// FThread is the last member declared, so the connection, the counters and the maps exist before
// Execute can run. The queue is held by reference and must outlive this object.
TUpdateMessagesThread::TUpdateMessagesThread(TDB& DB, TFolderQueue& Folders)
  : FDB(CreateDB(DB)), FFolders(Folders), FThread([this] { Execute(); })
{
}

TUpdateMessagesThread::~TUpdateMessagesThread()
{
  if (FThread.joinable())
    FThread.join();
}

QString TUpdateMessagesThread::Error() const
{
  std::lock_guard Guard(FErrorLock);
  return FError;
}

void TUpdateMessagesThread::Execute()
{
  try
  {
    int32_t idFolder = 0;
    // An exception ends the loop, not just the folder: folders still queued are left to the other
    // worker.
    while (FFolders.Take(idFolder))
      UpdateFolder(*FDB, idFolder);
  }
  catch (const std::exception& E)
  {
    std::lock_guard Guard(FErrorLock);
    FError = QString::fromUtf8(E.what());
  }
  try
  {
    // Released before FFinished is set, so whoever sees Finished no longer has this worker's
    // connection open beside its own.
    FDB.reset();
  }
  catch (...)
  {
    // The connection is gone either way.
  }
  FFinished = true;
}

void TUpdateMessagesThread::UpdateFolder(TDB& DB, int32_t idFolder)
{
  // Positions in both maps index FMessages, so the three are cleared together. Parents are
  // therefore found only within one folder.
  FMessages.clear();
  FMessageIndex.clear();
  FThreadIndex.clear();
  // Reading by Created lets a reply find messages created before it; a parent that is read later
  // is not linked.
  TSQL& Select = DB.PrepareReadSQL("select idMessage,Headers,idUser from Messages where idFolder=:P0 order by Created");
  TStatementCloser Closer(Select);
  Select.Params(0).SetAsInteger(idFolder);
  Select.ExecQuery();
  DB.StartTransaction(1);
  try
  {
    TSQL& Update =
      DB.PrepareWriteSQL(1, "update Messages set idMessageStr=:P0,idThread=:P1,idParent=:P2 where idMessage=:P3");
    TSQL& Insert =
      DB.PrepareWriteSQL(1, "insert into MessageEmails (idUser,idMessage,Email,EmailType) values(:P0,:P1,:P2,:P3)");
    for (; !Select.Eof(); Select.Next())
    {
      const int64_t idMessage = Select.Fields(0).AsInt64();
      const int32_t idUser = Select.Fields(2).IsNull() ? 0 : Select.Fields(2).AsInteger();
      const QList<QByteArray> Lines =
        MailHeaders::SplitHeaderLines(Inflate(Select.Fields(1).IsNull() ? QByteArray() : Select.Fields(1).AsBytes()));
      FMessages.push_back(idMessage);
      const int Position = int(FMessages.size()) - 1;

      const QByteArray MessageId = HeaderId("Message-ID", Lines);
      // With duplicate Message-IDs the first message read stays the one that replies are linked
      // to.
      if (!MessageId.isEmpty() && !FMessageIndex.contains(MessageId))
        FMessageIndex.insert(MessageId, Position);

      const QByteArray InReplyTo = HeaderId("In-Reply-To", Lines);
      const QByteArray ReferencesValue = MailHeaders::GetHeaderValue("References", Lines).trimmed();
      QList<QByteArray> References;
      // Without commas, simplified() turns folds and tabs into single spaces, so "a\r\n\tb" splits
      // into a and b.
      const QList<QByteArray> Parts =
        ReferencesValue.contains(',') ? ReferencesValue.split(',') : ReferencesValue.simplified().split(' ');
      for (const QByteArray& Part : Parts)
      {
        const QByteArray Reference = ColumnId(MailHeaders::RemoveBrackets(Part.trimmed()));
        if (!Reference.isEmpty())
          References << Reference;
      }
      if (!References.isEmpty() && References.last() == InReplyTo)
        References.removeLast();

      // References run from the oldest to the nearest ancestor. With "a b c" and In-Reply-To c, c
      // was dropped above, the thread id is a, and parents are tried in the order c, b, a.
      const QByteArray ThreadId = References.isEmpty() ? InReplyTo : References.first();
      int64_t idParent = GetIdMessage(InReplyTo);
      for (qsizetype I = References.size() - 1; idParent <= 0 && I >= 0; --I)
        idParent = GetIdMessage(References[I]);
      // Still -1 means the message names ancestors but none has been read; the first message read
      // with the same thread id then stands in as parent. A message that names none has 0 and
      // skips this.
      if (idParent < 0)
        idParent = GetidMessageThread(ThreadId);
      if (idParent < 0)
        idParent = 0;
      // Entered after the lookup above, so that lookup cannot return the message itself.
      if (!ThreadId.isEmpty() && !FThreadIndex.contains(ThreadId))
        FThreadIndex.insert(ThreadId, Position);

      Update.Params(0).SetAsBytes(MessageId);
      Update.Params(1).SetAsBytes(ThreadId);
      Update.Params(2).SetAsInt64(idParent);
      Update.Params(3).SetAsInt64(idMessage);
      Update.ExecQuery();

      QMap<QByteArray, int> Emails;
      static const char* const AddressHeaders[] = {"From", "To", "Cc", "Bcc"};
      // Emails is shared by the four calls, so an address in both From (0) and Cc (2) gets one
      // row, with type 0.
      for (int Type = 0; Type < 4; ++Type)
        GetEmails(MailHeaders::GetHeaderValue(AddressHeaders[Type], Lines), Emails, Type);
      for (auto It = Emails.cbegin(); It != Emails.cend(); ++It)
      {
        Insert.Params(0).SetAsInteger(idUser);
        Insert.Params(1).SetAsInt64(idMessage);
        Insert.Params(2).SetAsBytes(It.key());
        Insert.Params(3).SetAsInteger(It.value());
        Insert.ExecQuery();
      }
      ++FTotalCount;
    }
    DB.CommitTransaction(1);
  }
  catch (...)
  {
    // Undoes the current folder only; folders committed earlier keep their new values.
    if (DB.InTransaction(1))
      DB.RollbackTransaction(1);
    throw;
  }
}

void TUpdateMessagesThread::GetEmails(const QByteArray& Value, QMap<QByteArray, int>& List, int EmailType)
{
  for (const QByteArray& Address : MailHeaders::ParseAddressList(Value))
  {
    const QByteArray Email = Address.toLower();
    // An address the column cannot hold whole would be a wrong address: it is left out.
    if (!Email.isEmpty() && Email.size() <= MaxEmailLength && !List.contains(Email))
      List.insert(Email, EmailType);
  }
}

int64_t TUpdateMessagesThread::GetIdMessage(const QByteArray& Text) const
{
  const QByteArray Key = Text.trimmed();
  if (Key.isEmpty())
    return 0;
  const auto It = FMessageIndex.constFind(Key);
  return It == FMessageIndex.cend() ? -1 : FMessages[size_t(It.value())];
}

int64_t TUpdateMessagesThread::GetidMessageThread(const QByteArray& Text) const
{
  const QByteArray Key = Text.trimmed();
  if (Key.isEmpty())
    return 0;
  const auto It = FThreadIndex.constFind(Key);
  return It == FThreadIndex.cend() ? -1 : FMessages[size_t(It.value())];
}

namespace Data
{
void UpdateMessages(TDB& DB)
{
  const int Count = DB.ReadFieldAsInteger("select count(idMessage) from Messages");
  if (Count == 0)
    return;
  const TStatusText Status(QString(), GetLangStr(RebuildingMessagesText), false);
  // Rebuilt rows need neither their triggers nor index upkeep one row at a time.
  const QStringList Switched = {"TRIGGER MESSAGES_BU0", "TRIGGER MESSAGEEMAILS_BI0", "INDEX MESSAGES_IDX3",
                                "INDEX MESSAGES_IDX4",  "INDEX MESSAGEEMAILS_IDX1",  "INDEX MESSAGEEMAILS_IDX2"};
  const auto Switch = [&](const char* State) {
    QStringList Statements;
    for (const QString& Object : Switched)
      Statements << "ALTER " + Object + ' ' + State;
    // Prepared statements are freed first, since altering an index can fail while a statement
    // still uses its table.
    DB.FreeReadSQLs();
    DB.FreeWriteSQLs();
    DB.ExecSQLStrings(1, Statements.join(";\n"), false, true);
  };
  std::deque<int32_t> Folders;
  {
    TSQL& SQL = DB.ExecReadSQL("select F.idFolder from MailFolders F where (select first 1 idMessage from Messages M "
                               "where F.idFolder=M.idFolder) is not null");
    // The inner block closes this statement before Switch runs.
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      Folders.push_back(SQL.Fields(0).AsInteger());
  }
  Switch("INACTIVE");
  QString Error;
  try
  {
    // Declared before Threads and so destroyed after it: the workers' destructors join while the
    // queue still exists. This also holds when creating the second worker throws.
    TFolderQueue Queue(std::move(Folders));
    std::vector<std::unique_ptr<TUpdateMessagesThread>> Threads;
    for (int I = 0; I < 2; ++I)
      Threads.push_back(std::make_unique<TUpdateMessagesThread>(DB, Queue));
    const auto Done = [&Threads, Count] {
      int Total = 0;
      bool Finished = true;
      for (const auto& Thread : Threads)
      {
        Total += Thread->TotalCount();
        Finished = Finished && Thread->Finished();
      }
      StatusProgress(Total, Count);
      return Finished;
    };
    // The wait ends on Finished, not on Total reaching Count, because a worker stopped by an error
    // leaves the total short.
    while (!Done())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& Thread : Threads)
      if (Error.isEmpty())
        Error = Thread->Error();
  }
  catch (const Exception& E)
  {
    Error = E.Message();
  }
  // By now the try block has destroyed, and so joined, both workers. Error is thrown only
  // afterwards, so a failed rebuild doesn't leave the triggers and indexes inactive.
  Switch("ACTIVE");
  if (!Error.isEmpty())
    throw Exception(Error);
}
}
