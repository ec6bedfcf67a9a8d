#pragma once

#include <QString>
#include <memory>

#include "foundation/text/XMLPullReader.h"

// What the XML reader's tests and its fuzz target compare: the parts a reader gives, and a
// reader that is given a text a piece at a time. Header-only, without GoogleTest.
namespace ZelkTest
{
// Every part as "depth kind name=text @attribute=value", one line each, up to the end or to
// the error, which ends the list as "error: message".
inline QString XMLParts(TXMLPullReader& reader)
{
  static const char* const kinds[] = {"end-of-text", "start", "end", "text", "cdata", "comment", "pi", "doctype"};
  QString out;
  try
  {
    while (reader.ReadNext() != TXMLPullReader::tkEndOfText)
    {
      out += QStringLiteral("%1 %2 %3=%4").arg(reader.Depth()).arg(kinds[reader.Token()], reader.Name(), reader.Text());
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

// A reader given the text in pieces of Size characters, Ahead characters read ahead.
inline std::unique_ptr<TXMLPullReader> XMLReaderInPieces(const QString& text, qsizetype size, qsizetype ahead)
{
  auto at = std::make_shared<qsizetype>(0);
  return std::make_unique<TXMLPullReader>(
    [text, size, at] {
      const QString piece = text.mid(*at, size);
      *at += piece.size();
      return piece;
    },
    ahead);
}
}
