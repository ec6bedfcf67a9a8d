/*
 * Reads the lines of a message into a flat list of parts in one forward pass, and keeps parent
 * indexes right when parts are removed or inserted. Each header block is boiled down to the fields
 * that decide how its body is treated. A stack of open multiparts then matches delimiter lines:
 * each match ends the body being read and, unless it closes the multipart, starts a new part.
 * Bodies are decoded when their end is known. When a limit on header size or part count is hit,
 * the rest becomes one undecoded data part.
 */
#include "foundation/text/MailHeaders.h"
#include "model/mail/mime/MimeHeaders.h"
#include "model/mail/mime/MimeMessage.h"
#include "model/mail/mime/TransferEncoding.h"

namespace
{
// What the MIME fields of one header block say.
struct TEntity
{
  QByteArray ContentType;
  // The bare type, on which the choice between container, text and attachment rests; ContentType
  // adds the remaining parameters to it.
  QByteArray MediaType;
  QString CharSet;
  QByteArray Boundary;
  QByteArray Disposition;
  QString FileName;
  QString Name;
  QByteArray ContentID;
  QByteArray ContentTransfer;
};

// The media type and the parameters that stay in a part's content type.
QByteArray ContentTypeText(const MimeHeaders::TStructuredValue& Type)
{
  QByteArray Text = Type.Value;
  for (const MimeHeaders::TParameter& P : Type.Parameters)
    if (P.Name != "charset" && P.Name != "boundary" && P.Name != "name")
      Text += "; " + P.Name + '=' + P.Value.toUtf8();
  return Text;
}

TEntity ReadEntity(const QList<QByteArray>& HeaderLines)
{
  TEntity E;
  const QByteArray RawType = MailHeaders::GetHeaderValue("Content-Type", HeaderLines);
  const MimeHeaders::TStructuredValue Type = MimeHeaders::ParseStructured(RawType);
  E.MediaType = Type.Value.isEmpty() || !Type.Value.contains('/') ? QByteArray("text/plain") : Type.Value;
  // The copy keeps the parameters but takes the corrected type: "text; format=flowed" becomes
  // "text/plain; format=flowed".
  MimeHeaders::TStructuredValue Normal = Type;
  Normal.Value = E.MediaType;
  E.ContentType = ContentTypeText(Normal);
  E.CharSet = Type.Parameter("charset");
  E.Boundary = Type.Parameter("boundary").toUtf8();
  E.Name = Type.Parameter("name");
  const MimeHeaders::TStructuredValue Disposition =
    MimeHeaders::ParseStructured(MailHeaders::GetHeaderValue("Content-Disposition", HeaderLines));
  E.Disposition = Disposition.Value;
  E.FileName = Disposition.Parameter("filename");
  if (E.FileName.trimmed().isEmpty())
    E.FileName = E.Name;
  E.ContentID = MailHeaders::GetHeaderValue("Content-ID", HeaderLines);
  E.ContentTransfer = MailHeaders::GetHeaderValue("Content-Transfer-Encoding", HeaderLines).trimmed().toLower();
  return E;
}

bool IsAttachmentKind(const TEntity& E)
{
  // A multipart stays a container even when its disposition is "attachment"; otherwise its parts
  // would not be split.
  if (E.MediaType.startsWith("multipart/"))
    return false;
  return E.Disposition == "attachment" || !E.MediaType.startsWith("text/");
}

struct TReader
{
  // Both members are references, so the lines and the message must outlive the reader.
  const QList<QByteArray>& Lines;
  TMimeMessage& Message;

  // The header block from Start: its lines and the index after the empty line that ends it.
  // False when it passes the size limit.
  bool ReadHeaders(qsizetype Start, QList<QByteArray>& Block, qsizetype& Next) const
  {
    qsizetype Bytes = 0;
    qsizetype I = Start;
    for (; I < Lines.size() && !Lines[I].isEmpty(); ++I)
    {
      // The 2 stands for the CR LF that Lines does not hold.
      Bytes += Lines[I].size() + 2;
      if (Bytes > TMimeMessage::MaxHeaderBytes)
        return false;
    }
    Block = Lines.mid(Start, I - Start);
    // Headers that run to the end without an empty line leave Next at Lines.size(), which makes
    // the body empty.
    Next = I < Lines.size() ? I + 1 : I;
    return true;
  }

  QByteArray DecodeBody(const QByteArray& Transfer, qsizetype Begin, qsizetype End) const
  {
    if (Transfer == "base64")
      return TransferEncoding::DecodeBase64(Lines, Begin, End);
    if (Transfer == "quoted-printable")
      return TransferEncoding::DecodeQuotedPrintable(Lines, Begin, End);
    // Any other encoding, such as 7bit, 8bit, an unknown name or none, takes the lines as they
    // are.
    return TransferEncoding::JoinLines(Lines, Begin, End);
  }

  // Everything from Start on, undecoded, as one part of data.
  void AddOpaque(int Parent, qsizetype Start)
  {
    TMimePart Part;
    Part.ParentPart = Parent;
    Part.PartType = mptAttachment;
    Part.ContentType = "application/octet-stream";
    Part.Body = TransferEncoding::JoinLines(Lines, Start, Lines.size());
    Message.Parts.push_back(std::move(Part));
  }

  static TMimePart PartOf(const TEntity& E, int Parent, QList<QByteArray> Headers)
  {
    TMimePart Part;
    Part.ParentPart = Parent;
    Part.PartType = IsAttachmentKind(E) ? mptAttachment : mptText;
    Part.ContentType = E.ContentType;
    Part.CharSet = E.CharSet;
    Part.Disposition = E.Disposition;
    Part.FileName = E.FileName;
    Part.Name = E.Name;
    Part.ContentID = E.ContentID;
    Part.ContentTransfer = E.ContentTransfer;
    Part.Headers = std::move(Headers);
    return Part;
  }

  void Run()
  {
    struct TOpen
    {
      QByteArray Delimiter;  // "--" and the boundary
      int Part;              // the container's index, -1 for the message
    };
    // Outermost multipart first. Its size is the current nesting depth.
    std::vector<TOpen> Open;
    // The body being read: a part's index, -1 for the message's own body, -2 for none (the
    // preamble or epilogue of a multipart).
    int Leaf = -2;
    qsizetype LeafStart = 0;
    QByteArray LeafTransfer;
    // The part is reached by its index, since push_back may move the elements of Parts. End is
    // exclusive: the delimiter line is not part of the body.
    const auto FinishLeaf = [&](qsizetype End) {
      if (Leaf == -1)
        Message.Body = DecodeBody(LeafTransfer, LeafStart, End);
      else if (Leaf >= 0)
        Message.Parts[Leaf].Body = DecodeBody(LeafTransfer, LeafStart, End);
      Leaf = -2;
    };

    QList<QByteArray> Top;
    qsizetype I = 0;
    if (!ReadHeaders(0, Top, I))
    {
      // The header lines go into the data part as well, and Message.Headers stays empty.
      AddOpaque(-1, 0);
      return;
    }
    Message.Headers = Top;
    const TEntity E = ReadEntity(Top);
    Message.ContentType = E.ContentType;
    Message.CharSet = E.CharSet;
    Message.ContentTransfer = E.ContentTransfer;
    // A multipart without a boundary cannot be split; it fails both tests here and is read as the
    // message's own body.
    if (E.MediaType.startsWith("multipart/") && !E.Boundary.isEmpty())
      Open.push_back({"--" + E.Boundary, -1});
    else if (IsAttachmentKind(E))
    {
      // The part gets no header lines of its own, because they already stand in Message.Headers.
      Message.Parts.push_back(PartOf(E, -1, {}));
      Leaf = 0;
    }
    else
      Leaf = -1;
    LeafStart = I;
    LeafTransfer = E.ContentTransfer;

    for (; I < Lines.size(); ++I)
    {
      const QByteArray& Line = Lines[I];
      if (Open.empty() || !Line.startsWith("--"))
        continue;
      // The innermost open multipart whose delimiter this is; blanks may follow it.
      int Match = -1;
      bool Closing = false;
      // The search runs from the inside out, so an outer delimiter also ends inner multiparts that
      // were never closed.
      for (int K = int(Open.size()) - 1; K >= 0 && Match < 0; --K)
      {
        const QByteArray& D = Open[K].Delimiter;
        if (!Line.startsWith(D))
          continue;
        QByteArrayView Rest = QByteArrayView(Line).sliced(D.size());
        const bool Close = Rest.startsWith("--");
        if (Close)
          Rest = Rest.sliced(2);
        // Text left after the delimiter means another boundary or plain content: with boundary
        // "a", the line "--ab" leaves "b" and does not match.
        if (Rest.trimmed().isEmpty())
        {
          Match = K;
          Closing = Close;
        }
      }
      if (Match < 0)
        continue;
      FinishLeaf(I);
      const int Parent = Open[Match].Part;
      // Drops everything inside the matched multipart, and the multipart itself when it closes.
      // With three open and Match 1, two remain, or one on closing.
      Open.resize(Match + (Closing ? 0 : 1));
      if (Closing)
        continue;
      // With 999 parts read, 999 + 1 reaches the limit of 1000, so the last place goes to a part
      // holding the rest.
      if (int(Message.Parts.size()) + 1 >= TMimeMessage::MaxParts)
      {
        AddOpaque(Parent, I + 1);
        return;
      }
      QList<QByteArray> Block;
      qsizetype Next = 0;
      if (!ReadHeaders(I + 1, Block, Next))
      {
        AddOpaque(Parent, I + 1);
        return;
      }
      const TEntity Part = ReadEntity(Block);
      const int Index = int(Message.Parts.size());
      Message.Parts.push_back(PartOf(Part, Parent, std::move(Block)));
      // For a container Leaf stays -2, so its preamble is skipped until its first delimiter.
      if (Part.MediaType.startsWith("multipart/") && !Part.Boundary.isEmpty() &&
          int(Open.size()) < TMimeMessage::MaxDepth)
        Open.push_back({"--" + Part.Boundary, Index});
      else
      {
        Leaf = Index;
        LeafStart = Next;
        LeafTransfer = Part.ContentTransfer;
        if (Part.MediaType.startsWith("multipart/"))
        {
          // Too deep or without boundary: the whole nested body is data.
          Message.Parts[Index].PartType = mptAttachment;
          Message.Parts[Index].ContentType = "application/octet-stream";
          LeafTransfer.clear();
        }
      }
      I = Next - 1;
    }
    // A message cut off before its closing delimiter still gets the body of its last part.
    FinishLeaf(Lines.size());
  }
};
}

TMimeMessage TMimeMessage::Read(const QList<QByteArray>& Lines)
{
  TMimeMessage Message;
  TReader{Lines, Message}.Run();
  return Message;
}

void TMimeMessage::RemovePart(int Index)
{
  if (Index < 0 || Index >= int(Parts.size()))
    return;
  Parts.erase(Parts.begin() + Index);
  // After removing part 2, a parent index of 4 becomes 3, where that container now stands.
  for (TMimePart& Part : Parts)
    if (Part.ParentPart > Index)
      --Part.ParentPart;
}

void TMimeMessage::InsertPart(int Index, const TMimePart& Part)
{
  // An index out of range is clamped: 99 appends and -5 inserts at the front. As Index is never
  // negative, parents of -1 stay unchanged below. Part.ParentPart is stored as given, so it must
  // already count in the numbering after the insertion.
  Index = qBound(0, Index, int(Parts.size()));
  for (TMimePart& Other : Parts)
    if (Other.ParentPart >= Index)
      ++Other.ParentPart;
  Parts.insert(Parts.begin() + Index, Part);
}

void TMimeMessage::ClearBody()
{
  // Headers, content type and transfer encoding stay as they were.
  Body.clear();
  Parts.clear();
}
