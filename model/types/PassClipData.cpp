#include "model/types/PassClipData.h"

#include <QBuffer>

#include "foundation/core/ItemType.h"
#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "model/items/Link.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

namespace
{
// The smallest item of either list in the stream: its rows part alone (four ids and masks,
// two empty subjects, index, no attachments, empty tags, no links).
constexpr qint64 MinItemStreamSize = 8 * 4 + 4 * 2 + 4 + 4 + 4 + 4;
constexpr qint64 MinFieldStreamSize = 4 + 1 + 4 + 1 + 4 + 1 + 1 + 8;

// The parts every item stream begins with; see TZELKItem::StoreToStream.
void SkipItemRows(QIODevice& Stream)
{
  for (int I = 0; I < 4; ++I)
    LoadValueFromStream<int64_t>(Stream);
  LoadStrFromStream(Stream);
  LoadStrFromStream(Stream);
  LoadValueFromStream<int32_t>(Stream);
  // Never connected: the stream forms of attachments and links are read without the vault.
  static TDB NoVault;
  TAttachmentList(NoVault, 0).LoadFromStream(Stream);
  LoadStrFromStream(Stream);
  TLinkList(nullptr, true).LoadFromStream(Stream);
}
}

void CheckPassClipData(const QByteArray& Data)
{
  QBuffer Stream;
  Stream.setData(Data);
  Stream.open(QIODevice::ReadOnly);
  const int32_t Groups = LoadCountFromStream(Stream, MinItemStreamSize + 1 + 4 + 4);
  for (int32_t I = 0; I < Groups; ++I)
  {
    SkipItemRows(Stream);
    LoadValueFromStream<uint8_t>(Stream);  // expanded
    LoadValueFromStream<int32_t>(Stream);  // icon
    LoadStrFromStream(Stream);             // members
  }
  if (LoadValueFromStream<uint8_t>(Stream) != itPassEntry)
    throw EReadError(QStringLiteral("The copied items hold no password entry list."));
  const int32_t Enabled = LoadValueFromStream<int32_t>(Stream);
  const int32_t Fields = LoadCountFromStream(Stream, MinFieldStreamSize);
  if (Enabled < 0 || Enabled > Fields)
    throw EReadError(QStringLiteral("The number of field definitions in use does not fit the stream."));
  for (int32_t I = 0; I < Fields; ++I)
  {
    LoadValueFromStream<int32_t>(Stream);
    LoadValueFromStream<int8_t>(Stream);
    LoadStrFromStream(Stream);
    LoadValueFromStream<uint8_t>(Stream);
    LoadStrFromStream(Stream);
    LoadValueFromStream<uint8_t>(Stream);
    LoadValueFromStream<uint8_t>(Stream);
    LoadDateTimeFromStream(Stream);
  }
  const int32_t Entries = LoadCountFromStream(Stream, MinItemStreamSize + 4 + 4 + 4);
  for (int32_t I = 0; I < Entries; ++I)
  {
    SkipItemRows(Stream);
    LoadStrFromStream(Stream);             // plain values
    LoadStrFromStream(Stream);             // formatted values
    LoadValueFromStream<int32_t>(Stream);  // icon
  }
  if (!Stream.atEnd())
    throw EReadError(QStringLiteral("The copied items are followed by other data."));
}

QByteArray StorePassClipData(TPassGroupList& Groups, TPassEntryList& Entries)
{
  QBuffer Stream;
  Stream.open(QIODevice::WriteOnly);
  Groups.StoreToStream(Stream);
  Entries.StoreToStream(Stream);
  return Stream.data();
}

QString PassClipText(TPassGroupList& Groups, TPassEntryList& Entries)
{
  return (Groups.GetFullText() + QStringLiteral("\r\n\r\n") + Entries.GetFullText()).trimmed();
}

void LoadPassClipData(const QByteArray& Data, TPassGroupList& Groups, TPassEntryList& Entries)
{
  Groups.Clear();
  Entries.Clear();
  // Checked whole first: nothing of data that does not fit reaches the lists or the vault.
  CheckPassClipData(Data);
  QBuffer Stream;
  Stream.setData(Data);
  Stream.open(QIODevice::ReadOnly);
  Groups.LoadFromStream(Stream);
  Entries.LoadFromStream(Stream);
}

void NamePastedCopies(TPassEntryList& Pasted, TPassEntryList& Existing)
{
  NamePastedCopies(Pasted, Existing, PassField::Title);
}
