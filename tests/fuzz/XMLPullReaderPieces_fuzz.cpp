// The XML reader given its text a piece at a time, as an import reads a large file: the first
// byte chooses the size of the pieces and how much is read ahead, the rest is the text. Every
// part, and the error that ends the reading, must be those of the same text read whole.
#include "FuzzSupport.h"

#include "foundation/text/XMLPullReader.h"

namespace
{
// Every part as its depth, kind, name, text and attributes, up to the end or the error.
QString Parts(TXMLPullReader& reader)
{
  QString out;
  try
  {
    while (reader.ReadNext() != TXMLPullReader::tkEndOfText)
    {
      out += QStringLiteral("%1 %2 %3=%4").arg(reader.Depth()).arg(reader.Token()).arg(reader.Name(), reader.Text());
      for (const TXMLAttribute& attribute : reader.Attributes())
        out += QStringLiteral(" @%1=%2").arg(attribute.Name, attribute.Value);
      out += u'\n';
    }
  }
  catch (const EXMLException& e)
  {
    out += QStringLiteral("error: ") + e.Message();
  }
  return out;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const qsizetype pieceSize = 1 + data[0] % 16;
  const qsizetype readAhead = 1 + data[0] / 16;
  const QString text = ZelkFuzz::Utf8(data + 1, size - 1);
  TXMLPullReader whole(text);
  const QString expected = Parts(whole);
  qsizetype at = 0;
  TXMLPullReader pieces(
    [&] {
      const QString piece = text.mid(at, pieceSize);
      at += piece.size();
      return piece;
    },
    readAhead);
  ZelkFuzz::CheckEqual(expected, Parts(pieces), "the parts of the pieces are those of the whole text");
  return 0;
}
