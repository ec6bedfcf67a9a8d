// What another program may put on the clipboard under the program's own formats or the
// common ones, pasted into a document: an item-link record, a picture, RTF and text. A
// record that cannot be read raises EReadError before anything goes in; whatever is pasted
// goes in as one undo step and no picture passes the limits.
#include "FuzzSupport.h"

#include "foundation/core/Clipboard.h"
#include "model/items/StreamValue.h"
#include "richtext/ClipboardPaste.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>

namespace
{
void EnsureApplication()
{
  static int argc = 1;
  static char name[] = "ClipboardRecords";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}

// The note "before after" with the caret between the words.
struct TTarget
{
  TRichDocument Document;
  QTextCursor Cursor{&Document};
  TTarget()
  {
    Document.setPlainText(QStringLiteral("before after"));
    Document.clearUndoRedoStacks();
    Cursor.setPosition(7);
  }
  void CheckOneStep()
  {
    Document.undo();
    ZelkFuzz::CheckEqual(QStringLiteral("before after"), Document.toPlainText(), "one undo step");
  }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  EnsureApplication();
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    TTarget target;
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    try
    {
      RVInsertLinkFromStream(target.Cursor, stream);
      target.CheckOneStep();
    }
    catch (const EReadError&)
    {
      ZelkFuzz::CheckEqual(QStringLiteral("before after"), target.Document.toPlainText(), "nothing from a bad record");
    }
  }
  for (const char* format : {"image/png", "image/bmp", "image/gif", "image/jpeg"})
  {
    QMimeData source;
    source.setData(QString::fromLatin1(format), bytes);
    const QImage picture = MimePicture(source);
    ZelkFuzz::Check(picture.width() <= TRichDocument::MaxPictureSide && picture.height() <= TRichDocument::MaxPictureSide,
                    "pictures within the limits");
  }
  for (const bool plainText : {false, true})
  {
    TTarget target;
    QMimeData source;
    source.setData(CF_RTF, bytes);
    source.setText(ZelkFuzz::Utf8(data, size));
    if (RVPasteWithURLs(target.Cursor, source, plainText))
      target.CheckOneStep();
  }
  return 0;
}
