// The XML reader given its text a piece at a time, as an import reads a large file: the first
// byte chooses the size of the pieces and how much is read ahead, the rest is the text. Every
// part, and the error that ends the reading, must be those of the same text read whole.
#include "FuzzSupport.h"
#include "XMLParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const QString text = ZelkFuzz::Utf8(data + 1, size - 1);
  TXMLPullReader whole(text);
  const QString expected = ZelkTest::XMLParts(whole);
  const QString inPieces = ZelkTest::XMLParts(*ZelkTest::XMLReaderInPieces(text, 1 + data[0] % 16, 1 + data[0] / 16));
  ZelkFuzz::CheckEqual(expected, inPieces, "the parts of the pieces are those of the whole text");
  return 0;
}
