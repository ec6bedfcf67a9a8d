/*
 * Looks for a typed text in the bodies of one folder's messages and words the same search for an
 * IMAP server. SearchMessageBodies goes through the rows in one query and puts aside those without
 * BodyText, whose Body it then fetches singly, so their hits come last in the result.
 * TBodySearchThread runs this off the caller's thread: Read fills FFound there, and Found is to be
 * read when that has ended.
 */
#include "mail/MessageBodySearch.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/BlobCompression.h"
#include "platform/core/Exception.h"

namespace
{
// Rows between two progress reports.
constexpr int ProgressStep = 250;

int FolderCount(TDB& DB, int32_t idFolder)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select count(*) from MessageView where idFolder=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idFolder);
  SQL.ExecQuery();
  return SQL.Eof() ? 0 : SQL.Fields(0).AsInteger();
}

QString StoredText(TFbVar& Field)
{
  if (Field.IsNull())
    return {};
  try
  {
    return QString::fromUtf8(InflateValue(Field.AsBytes()));
  }
  catch (const Exception&)
  {
    // A damaged value holds nothing to find; the rest of the folder is still searched.
    return {};
  }
}
}  // namespace

std::vector<int64_t> SearchMessageBodies(TDB& DB, int32_t idFolder, const QString& Text,
                                         const std::function<bool()>& ShouldStop,
                                         const std::function<void(int Done, int Total)>& Progress)
{
  std::vector<int64_t> Found;
  const QString Wanted = Text.trimmed();
  if (Wanted.isEmpty() || idFolder == 0 || (ShouldStop && ShouldStop()))
    return Found;
  // The count costs a query of its own and is asked only when someone listens.
  const int Total = Progress ? FolderCount(DB, idFolder) : 0;
  std::vector<int64_t> WithoutText;
  int Done = 0;
  const auto Look = [&](int64_t idMessage, const QString& Body) {
    if (Body.contains(Wanted, Qt::CaseInsensitive))
      Found.push_back(idMessage);
    // With 600 rows the reports come at 250, 500 and, from the last call below, 600; a stopped
    // search skips that last one.
    if (Progress && ++Done % ProgressStep == 0)
      Progress(Done, Total);
  };
  {
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idMessage,BodyText from MessageView where idFolder=:P0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInteger(idFolder);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      if (ShouldStop && ShouldStop())
        return Found;
      if (SQL.Fields(1).IsNull())
        WithoutText.push_back(SQL.Fields(0).AsInt64());
      else
        Look(SQL.Fields(0).AsInt64(), StoredText(SQL.Fields(1)));
    }
  }
  // Messages stored without their text (rare) are read in their stored body, one by one.
  for (const int64_t idMessage : WithoutText)
  {
    if (ShouldStop && ShouldStop())
      return Found;
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select Body from MessageView where idMessage=:P0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(idMessage);
    SQL.ExecQuery();
    // A message deleted since the first query gives an empty text: no hit, but still counted as
    // done.
    Look(idMessage, SQL.Eof() ? QString() : StoredText(SQL.Fields(0)));
  }
  if (Progress)
    Progress(Done, Total);
  return Found;
}

QByteArray IMAPTextCriteria(const QString& Text)
{
  const QString Wanted = Text.trimmed();
  if (Wanted.isEmpty())
    return {};
  QByteArray Quoted;
  for (const QChar C : Wanted)
  {
    if (C.unicode() < 0x20 || C.unicode() >= 0x7F)
      return {};
    // Both characters have a meaning inside a quoted string, so a"b goes out as TEXT "a\"b".
    if (C == u'"' || C == u'\\')
      Quoted += '\\';
    Quoted += char(C.unicode());
  }
  return "TEXT \"" + Quoted + '"';
}

TBodySearchThread::TBodySearchThread(TDB& DB, int32_t idFolder, const QString& Text)
  : TFolderReadThread(DB, idFolder), FText(Text)
{
}

TBodySearchThread::~TBodySearchThread()
{
  // Has to happen here and not in the base's destructor: Read uses FText and FFound, which are
  // gone by then.
  StopAndWait();
}

void TBodySearchThread::Read(TDB& DB)
{
  FFound = SearchMessageBodies(
    DB, idFolder(), FText, [this] { return Stopping(); }, [this](int Done, int Total) { emit Progress(Done, Total); });
}
