// RTF of any kind read into a document (a note tab's formatted text comes from other vaults,
// the cloud and phones). Whatever it holds, the document written back as RTF reads back as
// itself: writing what was read a second time gives the same bytes.
#include "FuzzSupport.h"

#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QGuiApplication>

namespace
{
// Documents lay their text out with fonts, which need the application.
void EnsureApplication()
{
  static int argc = 1;
  static char name[] = "RTFCodec";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  EnsureApplication();
  TRichDocument read;
  if (!RTFToDocument(ZelkFuzz::Bytes(data, size), read))
    return 0;
  const QByteArray first = DocumentToRTF(read);
  TRichDocument again;
  ZelkFuzz::Check(RTFToDocument(first, again), "what was written is RTF");
  const QByteArray second = DocumentToRTF(again);
  TRichDocument third;
  ZelkFuzz::Check(RTFToDocument(second, third), "what was written is RTF");
  ZelkFuzz::CheckEqual(second, DocumentToRTF(third), "written again, the same bytes");
  return 0;
}
