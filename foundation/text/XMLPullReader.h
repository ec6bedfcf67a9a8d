#pragma once

#include "foundation/text/XMLDocument.h"

#include <QString>
#include <functional>
#include <vector>

class QIODevice;

// One name=value pair of a start tag or processing instruction, the value decoded.
struct TXMLAttribute
{
  QString Name;
  QString Value;
};

// Reads an XML text one part at a time, by the rules TXMLDocument reads by (it builds its
// nodes from this reader): text outside elements is skipped, several top-level elements,
// unquoted values, attribute names without a value and unknown entity references are
// accepted, end tags of other elements are text, and only the five named and short numeric
// references are decoded. What it holds besides the text is the open elements' names, so a
// large document can be read without building its nodes.
class TXMLPullReader
{
public:
  enum TToken
  {
    tkEndOfText,
    tkStartElement,
    tkEndElement,  // also right after the start of an empty element ("<a/>")
    tkText,        // decoded; text of white space alone is not reported
    tkCData,
    tkComment,
    tkProcessingInstr,
    tkDocType
  };

  explicit TXMLPullReader(QString text);
  // The stream's text (ReadText).
  explicit TXMLPullReader(QIODevice& stream);
  // Text that More gives a piece at a time, an empty piece when there is no more: the reader
  // holds the part it reads and about ReadAhead characters after it (twice as many again for a
  // part that does not fit), never the whole, and gives the parts the whole text would give.
  explicit TXMLPullReader(std::function<QString()> more, qsizetype readAhead = 64 * 1024);

  // The text of a stream as documents are read: at most TXMLDocument::MaxBytes (refused
  // beyond, before anything is read when the size is known); a byte-order mark, else the
  // declared encoding, else UTF-8, else the 8-bit character set when the bytes are not
  // UTF-8 and nothing says they are. Raises EXMLException.
  static QString ReadText(QIODevice& stream);
  // The text of bytes read already, by the same limit and rules.
  static QString DecodeText(const QByteArray& bytes);
  // Whether a text that begins with these bytes is read as UTF-8 (DecodeText): it has a UTF-8
  // byte-order mark or none, and declares no other encoding.
  static bool ReadsAsUTF8(const QByteArray& head);
  // The name=value pairs of text, read as those of a start tag.
  static std::vector<TXMLAttribute> ReadAttributes(const QString& text);
  // White space as XML has it: blank, TAB, CR and LF; the writer needs the same test.
  static bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
  static bool IsAllSpace(QStringView text);

  // Moves to the next part; tkEndOfText from the end on. Raises EXMLException for nesting
  // deeper than TXMLDocument::MaxDepth and, once the text of an element without its end tag
  // has been reported, at the end of the text.
  TToken ReadNext();
  TToken Token() const { return FPart.Token; }
  // An element's or a processing instruction's name as written; empty for other parts.
  const QString& Name() const { return FPart.Name; }
  // A text's decoded text; the raw content of a CDATA section, comment or document type;
  // a processing instruction's data.
  const QString& Text() const { return FPart.Text; }
  // A start tag's or processing instruction's pairs in written order.
  const std::vector<TXMLAttribute>& Attributes() const { return FPart.Attributes; }
  // The value of the first attribute of that name, else empty.
  QString Attribute(const QString& name) const;
  // The level the part stands at: 1 outside every element (a top-level element's start and
  // end tags among them), 2 directly inside a top-level element, and so on; 0 at the end.
  int Depth() const { return FPart.Depth; }

  // At a start tag: reads up to its end tag and gives the text its document node would
  // have, that of its first text or CDATA child (nested elements' texts do not count).
  QString ReadElementText();
  // At a start tag: reads up to its end tag.
  void SkipElement();

private:
  struct TPart
  {
    TToken Token = tkEndOfText;
    QString Name;
    QString Text;
    std::vector<TXMLAttribute> Attributes;
    int Depth = 0;
  };
  struct TOpen
  {
    QString Name;
    qsizetype Start = 0;  // of its start tag, for the error text
    // The beginning of the error text, for text given in pieces: its start tag may be gone.
    QString Head;
  };

  void Step();
  // A step over text given in pieces: done again with more text when it met the end of what
  // was read ahead, as the part may go on in the next piece.
  void StepInPieces();
  // Drops the text read before the present position and reads pieces until Ahead characters
  // or the end stand after it.
  void ReadAhead(qsizetype ahead);
  void Emit(TToken token, QString name, QString text, std::vector<TXMLAttribute> attributes = {});
  // Any other part ends the text before it.
  void EmitAfterText(TToken token, QString name, QString text, std::vector<TXMLAttribute> attributes = {});
  void FlushText();
  bool At(QLatin1StringView token) const;
  qsizetype SkipSpace(qsizetype at, qsizetype end) const;
  qsizetype NameEnd(qsizetype at, qsizetype end) const;
  qsizetype Find(QLatin1StringView token, qsizetype from) const;
  QString Span(qsizetype from, qsizetype to) const;
  // The text of a non-empty element name, shared with the same name met before.
  QString SharedName(qsizetype from, qsizetype to);
  void ReadTopLevel();
  void ReadContent();
  void ReadMarkup(bool topLevel);
  void ReadEnclosed(TToken token, qsizetype openerLength, QLatin1StringView terminator);
  void ReadProcessingInstruction();
  void ReadElement();
  bool ReadOwnEndTag();
  void ReadText();
  qsizetype ReadAttributes(std::vector<TXMLAttribute>& attributes, qsizetype at, qsizetype end) const;

  QString FSource;
  const QChar* FData;
  qsizetype FSize;
  qsizetype FPos = 0;
  // Text given in pieces, FSource holding what is read ahead; whether pieces remain.
  std::function<QString()> FMore;
  qsizetype FReadAhead = 0;
  bool FMoreToCome = false;
  // The step read a start tag with less text after it than its error text holds.
  bool FHeadShort = false;
  std::vector<TOpen> FOpen;
  // The element the last end tag closed.
  TOpen FClosed;
  QString FPendingText;  // the text read since the last part
  bool FPendingIsBlank = true;
  // Parts read ahead: a step may end a text and start an element at once.
  std::vector<TPart> FAhead;
  size_t FAheadNext = 0;
  TPart FPart;
  // Element names met, by a hash of their length and ends.
  QString FNames[32];
};
