// HTML of any kind (the clipboard's HTML, canned responses, mail bodies) inserted into a
// document and pasted into one, the paste also with the pictures it names got through a
// fetcher that answers with the input's own bytes. Each goes in as one undo step, and what is
// in the document afterwards is sound: it is written as tag text in the writer's form, and no
// picture passes the limits.
#include "FuzzSupport.h"

#include "foundation/text/TagText.h"
#include "richtext/HTMLImport.h"
#include "richtext/PictureImport.h"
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

// Every web picture is the input itself, read as picture data.
class TInputFetcher : public IPictureFetcher
{
public:
  explicit TInputFetcher(QByteArray bytes) : FBytes(std::move(bytes)) {}
  QByteArray Fetch(const QString&, const std::atomic<bool>&) override { return FBytes; }

private:
  QByteArray FBytes;
};

template <typename Insert>
void Check(Insert insert, const QString& html)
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
  Check([](QTextCursor& cursor, const QString& page) { PasteHTML2(cursor, page); }, html);
  TInputFetcher fetcher(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  TPictureImport import;
  const std::atomic<bool> cancel = false;
  const TPastedPictures pictures = import.Import(PagePictures(html), fetcher, cancel);
  for (const QImage& picture : pictures)
    ZelkFuzz::Check(picture.width() <= TRichDocument::MaxPictureSide && picture.height() <= TRichDocument::MaxPictureSide,
                    "pictures within the limits");
  Check([&](QTextCursor& cursor, const QString& page) { PasteHTML2(cursor, page, &pictures); }, html);
  return 0;
}
