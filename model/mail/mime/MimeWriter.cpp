/*
 * Turns a message held in memory into the bytes of a mail: the header lines it keeps, fresh MIME
 * fields, then either one encoded body or a tree of parts between delimiters. Write hands the
 * message to a TWriter, whose Run groups the parts by parent and then walks them. The output grows
 * only by appending to Out, so the calls must come in the order of the finished text. EncodeLeaf
 * chooses how each body travels, and the field in front of the body names that choice.
 */
#include "model/mail/mime/MimeHeaders.h"
#include "model/mail/mime/MimeMessage.h"
#include "model/mail/mime/TransferEncoding.h"

#include <QRandomGenerator>

namespace
{
constexpr qsizetype MaxLineOctets = 998;

bool IsMimeField(const QByteArray& Line)
{
  // The colon belongs to each name, so a longer field name that merely begins alike is kept. The
  // comparison ignores case.
  static const QByteArray Names[] = {
    "mime-version:", "content-type:", "content-transfer-encoding:", "content-disposition:"};
  for (const QByteArray& Name : Names)
    if (Line.size() >= Name.size() && qstrnicmp(Line.constData(), Name.constData(), Name.size()) == 0)
      return true;
  return false;
}

// Three 64-bit numbers in base 36 take at most 13 characters each, so a boundary has at most 7 +
// 39 = 46, below the 70 that MIME allows. Neither base64 nor quoted-printable can produce "=_", so
// only bodies sent as 7bit or 8bit rely on the randomness.
QByteArray NewBoundary()
{
  QByteArray Random;
  for (int I = 0; I < 3; ++I)
    Random += QByteArray::number(QRandomGenerator::global()->generate64(), 36);
  return "=_zelk_" + Random;
}

// The media type's own parameters stay as they were read; charset and name are added.
QByteArray ContentTypeField(const QByteArray& ContentType, const QString& CharSet, const QString& Name,
                            const QByteArray& Boundary)
{
  const MimeHeaders::TStructuredValue Type = MimeHeaders::ParseStructured(ContentType, QStringLiteral("UTF-8"));
  QByteArray Field = "Content-Type: " + (Type.Value.isEmpty() ? QByteArray("application/octet-stream") : Type.Value);
  // These three parameters come from the arguments alone; copying them as well could put the same
  // parameter into the field twice.
  for (const MimeHeaders::TParameter& P : Type.Parameters)
    if (P.Name != "charset" && P.Name != "boundary" && P.Name != "name")
      Field += MimeHeaders::FormatParameter(P.Name, P.Value);
  if (!CharSet.isEmpty())
    Field += MimeHeaders::FormatParameter("charset", CharSet);
  if (!Name.isEmpty())
    Field += MimeHeaders::FormatParameter("name", Name);
  // The quotes are required: a boundary from NewBoundary contains "=", which a bare parameter
  // value may not.
  if (!Boundary.isEmpty())
    Field += "; boundary=\"" + Boundary + '"';
  return Field + "\r\n";
}

struct TLeaf
{
  QByteArray Transfer;
  QByteArray Encoded;
};

// The encoding a leaf goes out in and its encoded body (ending in CR LF).
TLeaf EncodeLeaf(const QByteArray& ContentType, bool IsData, const QByteArray& Asked, const QByteArray& Body)
{
  // Tested before IsData, because MIME forbids base64 and quoted-printable for an enclosed
  // message, even an attached one.
  if (ContentType.startsWith("message/rfc822"))
  {
    const QByteArray Text = TransferEncoding::NormalizeLineBreaks(Body);
    return {TransferEncoding::IsAscii(Text) ? "7bit" : "8bit", Text};
  }
  // Data must come back byte for byte, so it never passes through the line break normalisation
  // below.
  if (IsData || Asked == "base64")
    return {"base64", TransferEncoding::EncodeBase64(Body)};
  const bool LongLines = TransferEncoding::LongestLine(Body) > MaxLineOctets;
  const bool Ascii = TransferEncoding::IsAscii(Body);
  // A line of 998 octets may still go out as it is; one of 999, or a NUL anywhere, forces
  // quoted-printable.
  bool Plain = !LongLines && !Body.contains('\0');
  // A body with octets above 127 becomes quoted-printable when "7bit" was asked for, but stays as
  // it is under "8bit".
  if (Asked == "quoted-printable" || (Asked == "7bit" && !Ascii))
    Plain = false;
  if (!Plain)
    return {"quoted-printable", TransferEncoding::EncodeQuotedPrintable(Body)};
  // NormalizeLineBreaks would turn an empty body into a lone CR LF.
  const QByteArray Text = Body.isEmpty() ? QByteArray() : TransferEncoding::NormalizeLineBreaks(Body);
  return {Ascii ? "7bit" : "8bit", Text};
}

struct TWriter
{
  const TMimeMessage& Message;
  // Shifted by one: slot 0 lists the top-level parts and slot I + 1 the children of part I.
  std::vector<std::vector<int>> Children;
  QByteArray Out;

  void Leaf(const QByteArray& ContentType, bool IsData, const QByteArray& Asked, const QByteArray& Body)
  {
    const TLeaf Encoded = EncodeLeaf(ContentType, IsData, Asked, Body);
    // The empty line ends the header, so a caller must have written the part's other fields
    // already.
    Out += "Content-Transfer-Encoding: " + Encoded.Transfer + "\r\n\r\n";
    Out += Encoded.Encoded;
  }

  // The children of a container (-1: the message) between their delimiters. A stack instead
  // of recursion: a message built from a deep tree must not exhaust the stack.
  void Multipart(int Container, const QByteArray& Boundary)
  {
    struct TFrame
    {
      int Container;
      QByteArray Boundary;
      size_t Next;
    };
    std::vector<TFrame> Stack{{Container, Boundary, 0}};
    while (!Stack.empty())
    {
      TFrame& Frame = Stack.back();
      const std::vector<int>& Kids = Children[size_t(Frame.Container + 1)];
      if (Frame.Next == Kids.size())
      {
        // The container is finished; its parent's frame is on top again and goes on with the next
        // sibling.
        Out += "\r\n--" + Frame.Boundary + "--\r\n";
        Stack.pop_back();
        continue;
      }
      const TMimePart& Part = Message.Parts[size_t(Kids[Frame.Next++])];
      const int Index = Kids[Frame.Next - 1];
      Out += "\r\n--" + Frame.Boundary + "\r\n";
      if (Part.IsMultipart() && Part.PartType == mptText)
      {
        const QByteArray Inner = NewBoundary();
        Out += ContentTypeField(Part.ContentType, {}, {}, Inner);
        Out += "\r\n";
        // Adding a frame may move the others in memory, so Frame must not be used after this. Its
        // Next has already advanced, so the parent resumes behind this part.
        Stack.push_back({Index, Inner, 0});
        continue;
      }
      const bool IsData = Part.PartType == mptAttachment;
      Out += ContentTypeField(Part.ContentType, IsData ? QString() : Part.CharSet, Part.Name, {});
      QByteArray Disposition = Part.Disposition;
      // An attachment with a Content-ID can be referred to from another part, so it defaults to
      // inline. A text part without a disposition gets no such field, and its FileName is then not
      // written.
      if (Disposition.isEmpty() && IsData)
        Disposition = Part.ContentID.isEmpty() ? "attachment" : "inline";
      if (!Disposition.isEmpty())
      {
        Out += "Content-Disposition: " + Disposition;
        if (!Part.FileName.isEmpty())
          Out += MimeHeaders::FormatParameter("filename", Part.FileName);
        Out += "\r\n";
      }
      if (!Part.ContentID.isEmpty())
        Out += "Content-ID: " + Part.ContentID + "\r\n";
      Leaf(Part.ContentType, IsData, Part.ContentTransfer, Part.Body);
      // The delimiter that follows begins with the CR LF it owns.
      if (Out.endsWith("\r\n"))
        Out.chop(2);
    }
  }

  QByteArray Run()
  {
    Children.resize(Message.Parts.size() + 1);
    for (size_t I = 0; I < Message.Parts.size(); ++I)
    {
      const int Parent = Message.Parts[I].ParentPart;
      // A parent must stand before its child, which rules out cycles in the walk; a part that
      // breaks this is left out. Part 2 with parent 0 goes into slot 1.
      if (Parent >= -1 && Parent < int(I))
        Children[size_t(Parent + 1)].push_back(int(I));
    }
    Out += KeptHeaders();
    Out += "MIME-Version: 1.0\r\n";
    if (Message.Parts.empty())
    {
      Out += ContentTypeField(Message.ContentType, Message.CharSet, {}, {});
      Leaf(Message.ContentType, !Message.ContentType.startsWith("text/"), Message.ContentTransfer, Message.Body);
      return Out;
    }
    const QByteArray Boundary = NewBoundary();
    // Once there are parts the outer type must be a multipart, so "text/plain", for example, gives
    // way to multipart/mixed.
    const QByteArray Type = Message.ContentType.startsWith("multipart/") ? Message.ContentType : "multipart/mixed";
    Out += ContentTypeField(Type, {}, {}, Boundary);
    Out += "\r\n";
    Multipart(-1, Boundary);
    return Out;
  }

  // The header lines but the MIME fields, whose continuation lines go with them.
  QByteArray KeptHeaders() const
  {
    QByteArray Kept;
    bool Dropping = false;
    for (const QByteArray& Line : Message.Headers)
    {
      // An empty line would end the header early and push the fields after it into the body.
      if (Line.isEmpty())
        continue;
      // A folded line has no name of its own and shares the fate of the field above it: after a
      // dropped Content-Type, its indented boundary line goes too.
      const bool Continuation = Line[0] == ' ' || Line[0] == '\t';
      if (!Continuation)
        Dropping = IsMimeField(Line);
      if (!Dropping)
        Kept += Line + "\r\n";
    }
    return Kept;
  }
};
}

QByteArray TMimeMessage::Write() const
{
  return TWriter{*this, {}, {}}.Run();
}
