// The stream forms of the item model (clipboard, drag and drop, peers): strings, link
// lists, anchors and the packed field values of a row. A read takes any bytes and either
// raises EReadError or gives values that are written back to exactly the bytes it read;
// a sequential device reads the same; a failed list read keeps the list as it was.
#include "FuzzSupport.h"
#include "TestDevices.h"

#include "foundation/db/DB.h"
#include "model/items/Anchor.h"
#include "model/items/Attachment.h"
#include "model/items/Link.h"
#include "model/items/PackedFields.h"
#include "model/items/StreamString.h"

#include <QBuffer>

namespace
{
enum TForm : uint8_t
{
  fmString,
  fmLinks,
  fmAnchors,
  fmPackedFields,
  fmAttachments,
  fmCount
};

// Reads the form from stream and writes what it read to written; false on EReadError.
bool ReadAndWrite(TForm form, QIODevice& stream, QBuffer& written)
{
  try
  {
    switch (form)
    {
    case fmString:
      StoreStrToStream(written, LoadStrFromStream(stream));
      break;
    case fmLinks:
    {
      TLinkList links(nullptr, true);
      links.LoadFromStream(stream);
      links.StoreToStream(written);
      break;
    }
    case fmAnchors:
    {
      // The list's form without its table lookups: a count, then the anchors.
      const int32_t count = LoadCountFromStream(stream, 3 * sizeof(int32_t));
      StoreValueToStream<int32_t>(written, count);
      for (int32_t i = 0; i < count; ++i)
      {
        TAnchor anchor(nullptr);
        anchor.LoadFromStream(stream);
        anchor.StoreToStream(written);
      }
      break;
    }
    case fmAttachments:
    {
      // Never connected: reading and writing the form does not reach the vault.
      TDB db;
      TAttachmentList attachments(db, 0);
      attachments.LoadFromStream(stream);
      attachments.StoreToStream(written, false);
      break;
    }
    default:
      break;
    }
  }
  catch (const EReadError&)
  {
    return false;
  }
  return true;
}

void CheckStream(TForm form, const QByteArray& bytes)
{
  QBuffer stream;
  stream.setData(bytes);
  stream.open(QIODevice::ReadOnly);
  QBuffer written;
  written.open(QIODevice::WriteOnly);
  const bool read = ReadAndWrite(form, stream, written);
  if (read && form != fmAttachments)
    ZelkFuzz::CheckEqual(bytes.left(stream.pos()), written.data(), "what was read is written back to the same bytes");
  if (read && form == fmAttachments)
  {
    // Attachments keep safe file names only, and their size follows the bytes they carry: the
    // form written once is written the same way again.
    QBuffer again;
    again.setData(written.data());
    again.open(QIODevice::ReadOnly);
    QBuffer rewritten;
    rewritten.open(QIODevice::WriteOnly);
    ZelkFuzz::Check(ReadAndWrite(form, again, rewritten), "written attachments read back");
    ZelkFuzz::CheckEqual(written.data(), rewritten.data(), "written attachments are written the same way again");
  }

  ZelkTest::TTrickleDevice trickle(bytes, 7);
  QBuffer writtenFromTrickle;
  writtenFromTrickle.open(QIODevice::WriteOnly);
  // A sequential device cannot refuse a count before reading, so it may read where the
  // buffer refused; where the buffer read, it reads the same.
  const bool readFromTrickle = ReadAndWrite(form, trickle, writtenFromTrickle);
  if (read)
  {
    ZelkFuzz::Check(readFromTrickle, "a sequential device reads what a buffer reads");
    ZelkFuzz::CheckEqual(written.data(), writtenFromTrickle.data(), "a sequential device reads the same values");
  }
}

void CheckFailedListReadKeepsTheList(const QByteArray& bytes)
{
  TLinkList links(nullptr, false);
  links.AddNew()->SetLink(QStringLiteral("kept"));
  QBuffer stream;
  stream.setData(bytes);
  stream.open(QIODevice::ReadOnly);
  try
  {
    links.LoadFromStream(stream);
  }
  catch (const EReadError&)
  {
    ZelkFuzz::Check(links.Count() == 1 && links[0]->GetLink() == QLatin1String("kept"), "a failed read keeps the links");
  }
}

// The records lie one after the other from the start of the data, and packed again they
// unpack to the same records.
void CheckPackedFields(const QByteArray& bytes)
{
  const std::vector<TPackedField> fields = UnpackFields(bytes);
  qsizetype position = 0;
  for (const TPackedField& field : fields)
  {
    ZelkFuzz::CheckEqual(bytes.mid(position + 12, field.Value.size()), field.Value, "a value is the bytes of its record");
    position += 12 + field.Value.size();
  }
  ZelkFuzz::Check(position <= bytes.size(), "records lie inside the data");
  const std::vector<TPackedField> again = UnpackFields(PackFields(fields));
  ZelkFuzz::Check(again.size() == fields.size(), "packed records unpack to as many records");
  for (size_t i = 0; i < fields.size(); ++i)
    ZelkFuzz::Check(again[i].idField == fields[i].idField && again[i].Value == fields[i].Value,
                    "packed records unpack to the same records");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const auto form = static_cast<TForm>(data[0] % fmCount);
  const QByteArray bytes = ZelkFuzz::Bytes(data + 1, size - 1);
  if (form == fmPackedFields)
    CheckPackedFields(bytes);
  else
    CheckStream(form, bytes);
  if (form == fmLinks)
    CheckFailedListReadKeepsTheList(bytes);
  return 0;
}
