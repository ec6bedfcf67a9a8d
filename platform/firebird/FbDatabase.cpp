#include "platform/firebird/FbDatabase.h"

#include "platform/firebird/FbEvents.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"

#include <QFile>
#include <fcntl.h>
#include <ibase.h>
#include <unistd.h>

namespace
{
struct TParamCode
{
  const char* Name;
  unsigned char Code;
  bool IsText;
};

// The parameter lines a connection accepts; values of the others are numbers.
const TParamCode DPBCodes[] = {
  {"user_name", isc_dpb_user_name, true},
  {"password", isc_dpb_password, true},
  {"lc_ctype", isc_dpb_lc_ctype, true},
  {"sql_role_name", isc_dpb_sql_role_name, true},
  {"sql_dialect", isc_dpb_sql_dialect, false},
  {"set_db_sql_dialect", isc_dpb_set_db_sql_dialect, false},
  {"num_buffers", isc_dpb_num_buffers, false},
  {"page_size", isc_dpb_page_size, false},
  {"force_write", isc_dpb_force_write, false},
  {"connect_timeout", isc_dpb_connect_timeout, false},
  {"no_garbage_collect", isc_dpb_no_garbage_collect, false},
  {"no_db_triggers", isc_dpb_no_db_triggers, false},
};

// The engine's smallest page cache.
constexpr int MinCachePages = 50;

const TParamCode* FindCode(const QString& name)
{
  for (const auto& code : DPBCodes)
    if (name.compare(QLatin1String(code.Name), Qt::CaseInsensitive) == 0)
      return &code;
  return nullptr;
}
}

TFbDatabase::TFbDatabase() = default;

TFbDatabase::~TFbDatabase()
{
  try
  {
    Close();
  }
  catch (...)
  {
  }
  // Statements and transactions may outlive the connection object only as inert objects.
  for (TFbSQL* sql : FStatements)
    sql->FDatabase = nullptr;
  for (TFbTransaction* tr : FTransactions)
    tr->FDatabase = nullptr;
}

bool TFbDatabase::IsLocalName(const QString& name)
{
  if (name.startsWith('/'))
    return true;
  if (name.startsWith(QLatin1String("inet://"), Qt::CaseInsensitive) ||
      name.startsWith(QLatin1String("xnet://"), Qt::CaseInsensitive) ||
      name.startsWith(QLatin1String("wnet://"), Qt::CaseInsensitive))
    return false;
  return !name.contains(':');
}

QByteArray TFbDatabase::BuildDPB(bool creating) const
{
  Fb::TXpb dpb(Firebird::IXpbBuilder::DPB);
  auto* status = Fb::Status();
  bool hasPageSize = false;
  // Old record versions are removed by the connections that meet them, within their own page
  // writes, not by the engine's background thread: with forced writes that thread wrote the page
  // an edit had just left an old version on, synchronously and holding it, so the next store of
  // the same entry on the window's thread waited for the disk twice (42 and 45 ms beside a busy
  // disk), once for that thread and once for its own commit.
  QByteArray config = "Providers=Engine12\nGCPolicy=cooperative";
  for (const QString& line : Params)
  {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
      continue;
    const qsizetype eq = trimmed.indexOf('=');
    const QString name = (eq < 0 ? trimmed : trimmed.left(eq)).trimmed();
    const QString value = eq < 0 ? QString() : trimmed.mid(eq + 1);
    if (name.compare(QLatin1String(CachePagesParam), Qt::CaseInsensitive) == 0)
    {
      // The engine takes the page cache of a file it opens from its configuration only
      // ("num_buffers" does not change it); a server keeps its own.
      bool ok = false;
      const int pages = value.trimmed().toInt(&ok);
      if (!ok || pages < MinCachePages)
        throw EFbError(QStringLiteral("Database parameter \"%1\" needs a number of at least %2")
                         .arg(name)
                         .arg(MinCachePages));
      config += "\nDefaultDbCachePages=" + QByteArray::number(pages);
      continue;
    }
    const TParamCode* code = FindCode(name);
    if (!code)
      throw EFbError(QStringLiteral("Unknown database parameter \"%1\"").arg(name));
    if (code->Code == isc_dpb_page_size)
    {
      if (!creating)
        continue;
      hasPageSize = true;
    }
    if (code->IsText)
      dpb->insertString(status, code->Code, value.toUtf8().constData());
    else
    {
      bool ok = false;
      const int number = value.isEmpty() ? 0 : value.toInt(&ok);
      if (!value.isEmpty() && !ok)
        throw EFbError(QStringLiteral("Database parameter \"%1\" needs a number").arg(name));
      dpb->insertInt(status, code->Code, number);
    }
    Fb::Check(status);
  }
  if (creating)
  {
    dpb->insertInt(status, isc_dpb_sql_dialect, 3);
    if (!hasPageSize)
      dpb->insertInt(status, isc_dpb_page_size, 8192);
    Fb::Check(status);
  }
  // A local file is always opened by the embedded engine, never through a server that may
  // happen to run on this machine.
  if (IsLocalName(DatabaseName))
  {
    dpb->insertString(status, isc_dpb_config, config.constData());
    Fb::Check(status);
  }
  return dpb.Buffer();
}

void TFbDatabase::Attach(bool creating)
{
  if (Connected())
    throw EFbError(QStringLiteral("The database connection is already open"));
  if (DatabaseName.isEmpty())
    throw EFbError(QStringLiteral("No database name given"));
  const QByteArray dpb = BuildDPB(creating);
  const QByteArray name = IsLocalName(DatabaseName) ? QFile::encodeName(DatabaseName) : DatabaseName.toUtf8();
  auto* status = Fb::Status();
  const auto* dpbBytes = reinterpret_cast<const unsigned char*>(dpb.constData());
  Firebird::IAttachment* attachment =
    creating ? Fb::Provider()->createDatabase(status, name.constData(), dpb.size(), dpbBytes)
             : Fb::Provider()->attachDatabase(status, name.constData(), dpb.size(), dpbBytes);
  Fb::Check(status);
  FAttachment.Reset(attachment);
}

void TFbDatabase::Open()
{
  Attach(false);
}

void TFbDatabase::CreateDatabase()
{
  Attach(true);
}

bool TFbDatabase::ForcedWrites()
{
  if (!Connected())
    throw EFbError(QStringLiteral("The database connection is not open"));
  const unsigned char items[] = {isc_info_forced_writes, isc_info_end};
  unsigned char answer[32] = {};
  auto* status = Fb::Status();
  FAttachment->getInfo(status, sizeof(items), items, sizeof(answer), answer);
  Fb::Check(status);
  // The item's code, a 2-byte length and a number of that many bytes.
  if (answer[0] != isc_info_forced_writes)
    return true;
  const unsigned length = answer[1] | (answer[2] << 8);
  if (length == 0 || length > 4)
    return true;
  return answer[3] != 0;
}

void TFbDatabase::FlushFile()
{
  if (!IsLocalName(DatabaseName))
    return;
  // Any descriptor of the file flushes all of its pages, whoever wrote them.
  const int descriptor = ::open(QFile::encodeName(DatabaseName).constData(), O_RDONLY | O_CLOEXEC);
  const bool flushed = descriptor >= 0 && ::fsync(descriptor) == 0;
  if (descriptor >= 0)
    ::close(descriptor);
  if (!flushed)
    throw EFbError(QStringLiteral("Cannot write the database \"%1\" to the disk").arg(DatabaseName));
}

Firebird::ITransaction* TFbDatabase::PrepareTransaction()
{
  if (!FPrepareTR)
  {
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
    auto* status = Fb::Status();
    Firebird::ITransaction* tr = FAttachment->startTransaction(status, sizeof(tpb), tpb);
    Fb::Check(status);
    FPrepareTR.Reset(tr);
  }
  return FPrepareTR.get();
}

void TFbDatabase::ReleaseObjects()
{
  // Cancelling takes an alert off the list.
  while (!FEvents.empty())
    FEvents.back()->Cancel();
  for (TFbSQL* sql : FStatements)
    sql->FreeHandle();
  for (TFbTransaction* tr : FTransactions)
    tr->ReleaseOnClose();
  Fb::Finish(FPrepareTR, [](Firebird::ITransaction* tr, auto* status) { tr->commit(status); });
}

void TFbDatabase::CancelOperation()
{
  if (!FAttachment)
    return;
  // The calling thread's own status; "nothing to cancel" and the like are no fault of the caller.
  FAttachment->cancelOperation(Fb::Status(), fb_cancel_raise);
}

void TFbDatabase::Close()
{
  if (!Connected())
    return;
  ReleaseObjects();
  Fb::FinishOrThrow(FAttachment, [](Firebird::IAttachment* attachment, auto* status) { attachment->detach(status); });
}
