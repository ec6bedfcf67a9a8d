#include "mail/MessageAddressLines.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/BlobCompression.h"
#include "model/mail/Message.h"
#include "platform/core/Exception.h"

namespace
{
// Each message's lines in turn, as ReadFolderAddressLines reads them.
void ForEachAddressLines(TDB& DB, int32_t idFolder, const std::function<bool()>& ShouldStop,
                         const std::function<void(int64_t idMessage, const QString& Lines)>& Take)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idMessage,Headers,CharSet from MessageView where idFolder=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idFolder);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
  {
    if (ShouldStop && ShouldStop())
      break;
    TRawByteStringList Headers;
    if (!SQL.Fields(1).IsNull())
    {
      try
      {
        Headers.SetTextStr(InflateValue(SQL.Fields(1).AsBytes()));
      }
      catch (const Exception&)
      {
        // Damaged headers hold no address to find, as the message itself reads them.
      }
    }
    Take(SQL.Fields(0).AsInt64(), TMessage::AddressLines(Headers, SQL.Fields(2).AsString()));
  }
}
}  // namespace

std::unordered_map<int64_t, QString> ReadFolderAddressLines(TDB& DB, int32_t idFolder,
                                                            const std::function<bool()>& ShouldStop)
{
  std::unordered_map<int64_t, QString> Lines;
  ForEachAddressLines(DB, idFolder, ShouldStop,
                      [&Lines](int64_t idMessage, const QString& Text) { Lines.emplace(idMessage, Text); });
  return Lines;
}

QByteArray FindFoldedLines(const QString& Lines)
{
  QByteArray Folded = Lines.toCaseFolded().toUtf8();
  // The conversion leaves room for three bytes a character; a folder keeps one of these for
  // every message.
  Folded.squeeze();
  return Folded;
}

TAddressLinesThread::TAddressLinesThread(TDB& DB, int32_t idFolder) : TFolderReadThread(DB, idFolder)
{
}

TAddressLinesThread::~TAddressLinesThread()
{
  StopAndWait();
}

void TAddressLinesThread::Read(TDB& DB)
{
  FLines.clear();
  ForEachAddressLines(
    DB, idFolder(), [this] { return Stopping(); },
    [this](int64_t idMessage, const QString& Lines) { FLines.emplace(idMessage, FindFoldedLines(Lines)); });
}
