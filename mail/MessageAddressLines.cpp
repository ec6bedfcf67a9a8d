#include "mail/MessageAddressLines.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/BlobCompression.h"
#include "model/mail/Message.h"
#include "platform/core/Exception.h"

std::unordered_map<int64_t, QString> ReadFolderAddressLines(TDB& DB, int32_t idFolder,
                                                            const std::function<bool()>& ShouldStop)
{
  std::unordered_map<int64_t, QString> Lines;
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
    Lines.emplace(SQL.Fields(0).AsInt64(), TMessage::AddressLines(Headers, SQL.Fields(2).AsString()));
  }
  return Lines;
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
  FLines = ReadFolderAddressLines(DB, idFolder(), [this] { return Stopping(); });
}
