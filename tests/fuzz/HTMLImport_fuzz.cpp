// HTML of any kind (the clipboard's HTML, canned responses, mail bodies) inserted into a
// document and pasted into one. Either goes in as one undo step, and what is in the document
// afterwards is sound: it is written as tag text in the writer's form.
#include "FuzzSupport.h"

#include "foundation/text/TagText.h"
#include "richtext/HTMLImport.h"
#include "richtext/RichDocument.h"
#include "richtext/TagTextDocument.h"

#include <QGuiApplication>
#include <QTextCursor>

namespace
{
// Documents lay their text out with fonts, which need the application.
void EnsureApplication()
{
  static int argc = 1;
  static char name[] = "HTMLImport";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}

void Check(void (*insert)(QTextCursor&, const QString&), const QString& html)
{
  TRichDocument document;
  TagTextToDocument(document, QStringLiteral("before after"));
  QTextCursor cursor(&document);
  cursor.setPosition(7);
  insert(cursor, html);
  const QString written = DocumentToTagText(document);
  ZelkFuzz::CheckEqual(OptimizeTagText(written, false, false), written, "written in the tag-text writer's form");
  document.undo();
  ZelkFuzz::CheckEqual(QStringLiteral("before after"), document.toPlainText(), "one undo step");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  EnsureApplication();
  const QString html = ZelkFuzz::Utf8(data, size);
  Check(InsertHTML2, html);
  Check(PasteHTML2, html);
  return 0;
}
