// A note tab loaded from any stored formatted text (the vault may be damaged, or written by a
// version or a peer that wrote something else). Whatever the bytes, the tab shows a document;
// bytes it cannot read leave it showing the tab's plain text; and the document stored again
// as RTF loads back as itself: storing it a second time gives the same bytes.
#include "FuzzSupport.h"

#include "richtext/NoteTabContent.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QGuiApplication>

namespace
{
// Documents lay their text out with fonts, which need the application.
void EnsureApplication()
{
  static int argc = 1;
  static char name[] = "NoteTabContent";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  EnsureApplication();
  const QByteArray stored = ZelkFuzz::Bytes(data, size);
  const QString plain = QStringLiteral("plain text\r\nof the tab");
  TRichDocument shown;
  const bool readable = TNoteTabContent::LoadDocument(stored, plain, shown);
  ZelkFuzz::Check(readable == (stored.size() < 2 || stored.startsWith("{\\rtf1")), "readable only as RTF");
  if (!readable)
    ZelkFuzz::CheckEqual(shown.toPlainText().toUtf8(), QByteArray("plain text\nof the tab"), "the plain text shown");
  const QByteArray first = DocumentToRTF(shown);
  TRichDocument again;
  ZelkFuzz::Check(TNoteTabContent::LoadDocument(first, plain, again), "what was stored is readable");
  const QByteArray second = DocumentToRTF(again);
  TRichDocument third;
  TNoteTabContent::LoadDocument(second, plain, third);
  ZelkFuzz::CheckEqual(second, DocumentToRTF(third), "stored again, the same bytes");
  return 0;
}
