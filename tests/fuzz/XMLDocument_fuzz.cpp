// The XML reader on any bytes (the encoding from the declaration or a byte-order mark, as
// peers' and importers' files arrive), and the writer on whatever the reader accepted: the
// written text must read back to the same document.
#include "FuzzSupport.h"

#include "foundation/text/XMLDocument.h"

#include <QBuffer>
#include <QRegularExpression>

namespace
{
// What a value keeps through a write and a read: the writer drops control characters other
// than TAB, LF and CR, and writes a CR before an LF as it stands, which the reader then
// folds with the LF as a line end.
QString Kept(QString text)
{
  text.removeIf([](QChar c) { return c.unicode() < 32 && c != u'\t' && c != u'\n' && c != u'\r'; });
  static const QRegularExpression crsBeforeLF(QStringLiteral("\r+\n"));
  return text.replace(crsBeforeLF, QStringLiteral("\n"));
}

// The document as one text: every node's kind, name and text, attributes in order,
// children nested in brackets. Walking it also touches every accessor callers use.
void Describe(TXMLNodeList& nodes, QString& out)
{
  for (const auto& node : nodes)
  {
    node->NamespaceURI();
    // An element's text is that of its first text child, which the children show.
    QString text = Kept(node->Text());
    if (node->NodeType() == ntElement)
      text.clear();
    // A text of nothing but dropped characters is not written at all.
    else if (node->NodeType() == ntText && text.isEmpty())
      continue;
    // The writer pads a comment with a blank on each side, which the reader keeps.
    if (node->NodeType() == ntComment)
      text = text.trimmed();
    out += QStringLiteral("%1 %2 [%3]").arg(node->NodeType()).arg(node->NodeName(), text);
    if (node->NodeType() != ntElement)
      continue;
    for (const auto& attribute : node->AttributeNodes())
      out += QStringLiteral(" @%1=[%2]")
               .arg(attribute->NodeName(), Kept(node->GetAttribute(attribute->NodeName())));
    out += u'{';
    Describe(node->ChildNodes(), out);
    out += u'}';
  }
}

QString Describe(TXMLDocument& document)
{
  QString out = document.Encoding() + u' ' + document.Version() + u'\n';
  Describe(document.ChildNodes(), out);
  return out;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  QByteArray bytes = ZelkFuzz::Bytes(data, size);
  QBuffer input(&bytes);
  input.open(QIODevice::ReadOnly);
  TXMLDocument document;
  try
  {
    document.LoadFromStream(input);
  }
  catch (const EXMLException&)
  {
    return 0;
  }
  const QString read = Describe(document);

  const QString written = document.SaveToXML();
  TXMLDocument reread;
  try
  {
    reread.LoadFromXML(written);
  }
  catch (const EXMLException& e)
  {
    ZelkFuzz::Fail("the written document reads back", written, e.Message());
  }
  const QString readBack = Describe(reread);
  if (readBack != read)
    ZelkFuzz::Fail("the written document reads back to the same nodes", read,
                   readBack + QStringLiteral("\nfrom the written text: ") + written);
  return 0;
}
