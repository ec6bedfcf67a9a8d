// A stored message keeps its attachments as attachment items: extraction makes the items from
// the parsed message, stripping cuts their parts out of the raw source, insertion writes them
// back as parts for sending and saving.
#include "foundation/core/ItemID.h"
#include "foundation/text/Charsets.h"
#include "foundation/text/MailHeaders.h"
#include "model/items/Attachment.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/mime/MailCharsets.h"
#include "model/mail/mime/TransferEncoding.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMimeDatabase>

namespace
{
const QByteArray ReadReceipt = "multipart/report; report-type=disposition-notification";
const QByteArray ByteOrderMark = "\xEF\xBB\xBF";

bool IsCalendarType(const QByteArray& ContentType)
{
  const QByteArray Type = ContentType.toLower();
  return Type.startsWith("text/calendar") || Type.startsWith("text/x-vcalendar") || Type.startsWith("application/ics");
}

QString Extension(const QString& FileName)
{
  const QString Suffix = QFileInfo(FileName).suffix();
  return Suffix.isEmpty() ? QString() : u'.' + Suffix;
}

// Calendar text as the item keeps it: UTF-8 after its signature, CR LF line ends.
QByteArray CalendarData(const QString& Text)
{
  QString Lines = Text;
  Lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  Lines.replace(u'\n', QLatin1String("\r\n"));
  return ByteOrderMark + Lines.toUtf8();
}

QByteArray TextData(const QString& Text)
{
  return ByteOrderMark + Text.toUtf8();
}

// A name a sender gave, reduced to a safe last path component; empty when nothing usable is
// left ("", "../", "..").
QString SafeName(const QString& Name)
{
  QString Last = Name;
  Last.replace(u'\\', u'/');
  Last = Last.mid(Last.lastIndexOf(u'/') + 1).trimmed();
  if (Last.isEmpty() || Last.count(u'.') == Last.size())
    return {};
  return SafeAttachmentFileName(Last);
}

QString RandomName(const QString& Suffix)
{
  return QStringLiteral("%1").arg(GetRandInt() & 0x7FFFFFFF, 8, 16, QLatin1Char('0')).toUpper() + Suffix;
}

TAttachment* AddItem(TMessage& Message, const QString& Name, const QByteArray& Data)
{
  TAttachment* Item = Message.GetAttachments().AddNew();
  Item->SetFileName(Name);
  QBuffer Buffer;
  Buffer.setData(Data);
  Buffer.open(QIODevice::ReadOnly);
  Item->LoadDataFromStream(Buffer);
  return Item;
}

QByteArray MediaSubtype(const QByteArray& ContentType)
{
  const qsizetype Slash = ContentType.indexOf('/'), Semicolon = ContentType.indexOf(';');
  return ContentType.mid(Slash + 1, Semicolon < 0 ? -1 : Semicolon - Slash - 1).trimmed();
}

// The type of an attachment put back as a part: an image's by its extension, anything else by
// its name and bytes as the desktop's MIME database knows them (a PDF stays a PDF, not
// application/octet-stream, which is left for what nobody knows).
QByteArray PartContentType(const QString& FileName, const QByteArray& Body)
{
  const QString Image = GetMIMEType(Extension(FileName));
  if (!Image.isEmpty())
    return Image.toLatin1();
  return QMimeDatabase().mimeTypeForFileNameAndData(FileName, Body).name().toLatin1();
}
}

void TMessage::LoadAttachmentsFromMessage()
{
  TMimeMessage& M = GetMsg();
  if (IsCalendarType(M.ContentType))
  {
    // The whole message is an invitation (its body may have been read as a part).
    QByteArray Body = M.Body;
    if (Body.isEmpty() && M.Parts.size() == 1)
      Body = M.Parts[0].Body;
    if (!Body.trimmed().isEmpty())
    {
      AddItem(*this, QStringLiteral("invite.ics"), CalendarData(MailCharsetDecode(M.CharSet, Body)));
      M.Parts.clear();
      M.Body = " ";
      M.ContentType = "text/plain";
      return;
    }
  }
  const bool Html = [&] {
    const int Part = GetTextPart(-1);
    return Part >= 0 && M.Parts[size_t(Part)].ContentType.toLower().contains("html");
  }();
  const QString BodyHtml = Html ? GetBodyHTML() : QString();
  bool Invitation = false;
  int Unnamed = 0;
  for (int I = int(M.Parts.size()) - 1; I >= 0; --I)
  {
    TMimePart& Part = M.Parts[size_t(I)];
    const QString FileName = SafeName(Part.FileName);
    const QByteArray Type = Part.ContentType.toLower();
    if (Part.PartType != mptAttachment && FileName.isEmpty())
    {
      if (Type.contains("text/rfc822-headers"))
        AddItem(*this, QStringLiteral("attachment%1").arg(++Unnamed), Part.Body);
      continue;
    }
    QString Name = !FileName.isEmpty() ? FileName : SafeName(Part.Name);
    if (Name.isEmpty())
      Name = QStringLiteral("attachment%1").arg(++Unnamed);
    QString CID;
    bool Inline = Html && !Part.ContentID.isEmpty();
    if (Inline && !Type.startsWith("image/"))
      Inline = !GetMIMEType(Extension(FileName)).isEmpty() || Type == "application/octet-stream";
    if (Inline)
    {
      const QString Id = QString::fromLatin1(MailHeaders::RemoveBrackets(Part.ContentID.trimmed()));
      if (Type.startsWith("image/") && !Id.isEmpty() && BodyHtml.contains(Id))
        CID = QStringLiteral("cid:") + Id;
      if (FileName.isEmpty() && Type.startsWith("image/"))
        Name = RandomName(u'.' + QString::fromLatin1(MediaSubtype(Type)));
    }
    else if (FileName.isEmpty() && Type == "message/rfc822")
      Name = RandomName(QStringLiteral(".eml"));
    QByteArray Data;
    if (Part.PartType == mptAttachment)
    {
      Data = Part.Body;
      if (Extension(Name).isEmpty() && Data.size() > 5 && Data.left(5).toUpper() == "%PDF-")
        Name += QLatin1String(".pdf");
    }
    else
      Data = TextData(MailCharsetDecode(Part.CharSet, Part.Body));
    AddItem(*this, Name, Data)->FCID = CID;
    if (IsCalendarType(Type) || Extension(FileName).compare(QLatin1String(".ics"), Qt::CaseInsensitive) == 0)
      Invitation = true;
    M.RemovePart(I);
  }
  if (Invitation)
    return;
  // The calendar alternative of an invitation sent as multipart/alternative.
  for (int I = int(M.Parts.size()) - 1; I >= 0; --I)
  {
    const TMimePart& Part = M.Parts[size_t(I)];
    const QString FileName = SafeName(Part.FileName);
    if (!IsCalendarType(Part.ContentType) &&
        Extension(FileName).compare(QLatin1String(".ics"), Qt::CaseInsensitive) != 0)
      continue;
    AddItem(*this, FileName.isEmpty() ? QStringLiteral("invite.ics") : FileName,
            CalendarData(MailCharsetDecode(Part.CharSet, Part.Body)));
    M.RemovePart(I);
  }
}

void TMessage::LoadAttachmentsToMessage()
{
  TMimeMessage& M = GetMsg();
  if (M.ContentType == ReadReceipt)
    return;
  for (int I = int(M.Parts.size()) - 1; I >= 0; --I)
    if (M.Parts[size_t(I)].PartType == mptAttachment)
      M.RemovePart(I);
  if (!HasAttachmentList())
    return;
  TAttachmentList& Items = GetAttachments();
  bool Ordinary = false;
  for (int I = 0; I < Items.Count(); ++I)
    Ordinary = Ordinary || Items[I]->FCID.isEmpty();
  if (Ordinary)
  {
    const QByteArray Type = M.ContentType.toLower();
    if (Type == "multipart/alternative")
    {
      // The former top-level parts become the children of a container of their own.
      TMimePart Container;
      Container.ContentType = M.ContentType;
      for (TMimePart& Part : M.Parts)
        ++Part.ParentPart;
      M.Parts.insert(M.Parts.begin(), Container);
    }
    else if (Type.startsWith("text/") && M.Parts.empty())
    {
      TMimePart Body;
      Body.ContentType = M.ContentType;
      Body.CharSet = M.CharSet;
      Body.ContentTransfer = M.ContentTransfer;
      Body.Body = M.Body;
      M.Parts.push_back(Body);
      M.Body.clear();
    }
    M.ContentType = "multipart/mixed";
  }
  int Related = -1;
  for (size_t I = 0; I < M.Parts.size() && Related < 0; ++I)
    if (M.Parts[I].ContentType.toLower().contains("multipart/related"))
      Related = int(I);
  int Position = int(M.Parts.size());
  if (Related >= 0)
    for (int I = int(M.Parts.size()) - 1; I >= 0; --I)
      if (M.Parts[size_t(I)].ParentPart >= Related)
      {
        Position = I + 1;
        break;
      }
  for (int I = 0; I < Items.Count(); ++I)
  {
    TAttachment& Item = *Items[I];
    TMimePart Part;
    Part.PartType = mptAttachment;
    Part.FileName = Item.GetFileName();
    QBuffer Data;
    Data.open(QIODevice::WriteOnly);
    Item.StoreDataToStream(Data);
    Part.Body = Data.data();
    if (!Item.FCID.isEmpty())
    {
      Part.ContentID = '<' + Item.FCID.mid(4).left(100).toUtf8() + '>';
      Part.ParentPart = Related;
      Part.ContentType = GetMIMEType(Extension(Part.FileName)).toLatin1();
      // Each later inline image goes in front of the earlier ones.
      M.InsertPart(Position, Part);
      continue;
    }
    if (Part.FileName.compare(QLatin1String("invite.ics"), Qt::CaseInsensitive) == 0)
    {
      QString Text = QString::fromUtf8(Part.Body).toLower();
      Text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
      const QStringList Lines = Text.split(u'\n');
      Part.ContentType = Lines.contains(QLatin1String("method:request"))  ? "text/calendar; method=REQUEST"
                         : Lines.contains(QLatin1String("method:reply"))  ? "text/calendar; method=REPLY"
                         : Lines.contains(QLatin1String("method:cancel")) ? "text/calendar; method=CANCEL"
                                                                          : "text/calendar";
    }
    else
      Part.ContentType = PartContentType(Part.FileName, Part.Body);
    M.Parts.push_back(Part);
  }
}

QByteArray TMessage::GetSourceFull()
{
  if (GetMsg().ContentType == ReadReceipt)
    return GetSource().GetTextStr();
  // A stored message keeps its attachments apart: they are read for this and dropped again.
  const bool Fetched = FIsStored && !(HasAttachmentList() && GetAttachments().Count() > 0);
  if (Fetched)
    GetAttachments().Load(true);
  if (GetAttachments().Count() == 0)
    return GetSource().GetTextStr();
  LoadAttachmentsToMessage();
  const QByteArray Full = GetMsg().Write();
  // The next use parses the source again.
  C().FMsg.reset();
  if (Fetched)
    GetAttachments().Clear();
  return Full;
}

qint64 TMessage::GetSourceFullSize()
{
  return GetSourceFull().size();
}

void DeleteAttachments(const QList<QByteArray>& Lines, int& Index, QList<QByteArray>& Target)
{
  const int Count = int(Lines.size());
  if (Index >= Count)
    return;
  struct TFrame
  {
    QByteArray Delimiter;
    QByteArray Closing;
  };
  std::vector<TFrame> Open;
  // Copies the line at Index (the first header line or a delimiter) and opens the multipart
  // whose header block follows; a block without boundary has its header lines copied.
  const auto Enter = [&](bool Whole) {
    const int HeaderStart = Whole ? Index : Index + 1;
    Target << Lines[Index++];
    const QString Boundary = GetSubValue(AnsiToString(MailHeaders::GetHeaderValue("Content-Type", Lines, HeaderStart)),
                                         QStringLiteral("boundary"));
    if (!Boundary.isEmpty())
    {
      const QByteArray Delimiter = "--" + Boundary.toLatin1();
      Open.push_back({Delimiter, Delimiter + "--"});
      return;
    }
    const bool DropDisposition =
      Whole && MailHeaders::GetHeaderValue("Content-Disposition", Lines, HeaderStart).toLower().contains("attachment");
    for (; Index < Count && !Lines[Index].isEmpty(); ++Index)
    {
      if (DropDisposition && Lines[Index].left(19).toLower() == "content-disposition")
      {
        if (Index + 1 < Count && (Lines[Index + 1].startsWith(' ') || Lines[Index + 1].startsWith('\t')))
          ++Index;
        continue;
      }
      Target << Lines[Index];
    }
  };
  Enter(true);
  if (Open.empty())
  {
    // A single part keeps only its headers: its body is its attachment.
    --Index;
    return;
  }
  while (!Open.empty() && Index < Count)
  {
    const TFrame& Frame = Open.back();
    const QByteArray& Line = Lines[Index];
    if (Line == Frame.Closing)
    {
      Target << Line;
      Open.pop_back();
      if (!Open.empty())
        ++Index;
      continue;
    }
    if (Line != Frame.Delimiter)
    {
      Target << Line;
      ++Index;
      continue;
    }
    const QByteArray Type = MailHeaders::GetHeaderValue("Content-Type", Lines, Index + 1).toLower();
    if (Type.contains("multipart"))
    {
      Enter(false);
      continue;
    }
    const bool Text =
      Type.isEmpty() || Type.startsWith("text/plain") || Type.startsWith("text/html") || Type.startsWith("multipart/");
    if (Text &&
        !MailHeaders::GetHeaderValue("Content-Disposition", Lines, Index + 1).toLower().contains("attachment") &&
        !Type.contains("text/calendar"))
    {
      Target << Line;
      ++Index;
      continue;
    }
    // An attachment: on to the next line that begins with this multipart's delimiter.
    int Next = Index + 1;
    while (Next < Count && !Lines[Next].startsWith(Frame.Delimiter))
      ++Next;
    Index = Next;
  }
  if (Index >= Count)
    Index = Count - 1;
}
