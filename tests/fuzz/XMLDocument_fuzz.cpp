// The XML reader on any bytes (the encoding from the declaration or a byte-order mark, as
// peers' and importers' files arrive), and the writer on whatever the reader accepted: the
// written text must read back to the same document.
#include "FuzzSupport.h"

#include "foundation/text/XMLDocument.h"

#include <QBuffer>

namespace
{
// The reader normalises line ends as XML 1.0 has it (CR LF and a lone CR read as LF, and
// in attribute values TAB and LF read as blanks), and the writer writes a CR LF in text as
// it stands: values are compared after that normalisation.
QString Normalised(QString text, bool attribute)
{
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  if (attribute)
    text.replace(u'\n', u' ').replace(u'\t', u' ');
  return text;
}

// The document as one text: every node's kind, name and text, attributes in order,
// children nested in brackets. Walking it also touches every accessor callers use.
void Describe(TXMLNodeList& nodes, QString& out)
{
  for (const auto& node : nodes)
  {
    node->NamespaceURI();
    QString text = Normalised(node->Text(), false);
    // The writer pads a comment with a blank on each side.
    if (node->NodeType() == ntComment)
      text = text.trimmed();
    out += QStringLiteral("%1 %2 [%3]").arg(node->NodeType()).arg(node->NodeName(), text);
    if (node->NodeType() != ntElement)
      continue;
    for (const auto& attribute : node->AttributeNodes())
      out += QStringLiteral(" @%1=[%2]")
               .arg(attribute->NodeName(), Normalised(node->GetAttribute(attribute->NodeName()), true));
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
  ZelkFuzz::CheckEqual(read, Describe(reread), "the written document reads back to the same nodes");
  return 0;
}
