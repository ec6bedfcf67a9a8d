// The charsets and bodies of a message: finding the part to show, decoding it, and writing a
// new body.
#include <algorithm>

#include "foundation/text/Charsets.h"
#include "foundation/text/HTMLText.h"
#include "foundation/text/MailHeaders.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/mime/EncodedWords.h"
#include "model/mail/mime/MailCharsets.h"

namespace
{
QByteArray MediaType(const QByteArray& ContentType)
{
  const qsizetype Semicolon = ContentType.indexOf(';');
  return (Semicolon < 0 ? ContentType : ContentType.left(Semicolon)).trimmed().toLower();
}

QString TopCharSet(TRawByteStringList& Headers)
{
  return GetSubValue(AnsiToString(MailHeaders::GetHeaderValue("Content-Type", Headers.Lines(), 0)),
                     QStringLiteral("charset"));
}

// The entry "from_to=text" of the pair, or -1.
qsizetype FindTranslation(const QStringList& Translations, const QString& From, const QString& To)
{
  // The closing '=' belongs to the key, so a search for "en_de" does not stop at an entry that
  // begins "en_de-AT=".
  const QString Key = From + u'_' + To + u'=';
  for (qsizetype I = 0; I < Translations.size(); ++I)
    if (Translations[I].startsWith(Key))
      return I;
  return -1;
}

QString TranslationText(const QStringList& Translations, qsizetype Index)
{
  return Translations[Index].mid(Translations[Index].indexOf(u'=') + 1);
}
}

// A character set held by the message itself wins over its headers. An empty header result looks
// the same as one not read yet, so such headers are searched again on the next call.
QString TMessage::GetHeaderCharSet()
{
  ReadStoredIds();
  if (!Ids().FCharSet.isEmpty())
    return Ids().FCharSet;
  if (C().FHeaderCharset.isEmpty())
    C().FHeaderCharset = TopCharSet(GetHeaders());
  return C().FHeaderCharset;
}

QString TMessage::AddressLines(TRawByteStringList& Headers, const QString& CharSet)
{
  const QString Decoding = CharSet.isEmpty() ? TopCharSet(Headers) : CharSet;
  const auto Decoded = [&](const char* Name) {
    return EncodedWords::DecodeHeader(MailHeaders::GetHeaderValue(Name, Headers.Lines(), 0), Decoding);
  };
  const QString From = Decoded("From");
  const QString To = Decoded("To");
  const QString CC = Decoded("Cc");
  // Kept for every message of a folder: no room beyond the text (appending grows it by half).
  QString Lines;
  Lines.reserve(From.size() + To.size() + CC.size() + 2);
  Lines += From;
  Lines += u'\n';
  Lines += To;
  Lines += u'\n';
  Lines += CC;
  return Lines;
}

// Asks in falling order of weight: the message's own setting, the shown part, the top
// Content-Type, then the first part that names one. The result can still be empty.
QString TMessage::GetBodyCharSet()
{
  ReadStoredIds();
  if (!Ids().FCharSet.isEmpty())
    return Ids().FCharSet;
  const int Part = GetTextPart(-1);
  QString CharSet = Part >= 0 ? GetMsg().Parts[size_t(Part)].CharSet : QString();
  if (CharSet.isEmpty())
    CharSet = TopCharSet(GetHeaders());
  for (size_t I = 0; CharSet.isEmpty() && I < GetMsg().Parts.size(); ++I)
    CharSet = GetMsg().Parts[I].CharSet;
  return CharSet;
}

// When GetHeaderCharSet is empty so is the result, even if a part names its own character set;
// SetBodyHTML and SetBodyText then fall back to UTF-8.
QString TMessage::GetCharset()
{
  const QString Header = GetHeaderCharSet();
  return Header.isEmpty() ? Header : GetBodyCharSet();
}

void TMessage::SetCharset(const QString& Value)
{
  ReadStoredIds();
  if (Value == Ids().FCharSet)
    return;
  Ids().FCharSet = Value;
  Touch();
  if (!C().FBodyText.isEmpty())
  {
    C().FBodyText.clear();
    GetBodyText();
  }
}

// Gives the index of the part to show. -1 as Index means the whole message; -1 as result means the
// message's own body, or that nothing was found under the container asked for.
int TMessage::GetTextPart(int Index)
{
  const TMimeMessage& M = GetMsg();
  const std::vector<TMimePart>& Parts = M.Parts;
  // The cast matters: compared as size_t, -1 would turn into a huge number and the search of the
  // whole message would end here.
  if (Index >= int(Parts.size()))
    return -1;
  const QByteArray Type = (Index < 0 ? M.ContentType : Parts[size_t(Index)].ContentType).toLower();
  if (Type.startsWith("text"))
  {
    if (Index >= 0)
      return Index;
    if (!M.Body.isEmpty())
      return -1;
  }
  // The wanted type is the outer loop, so HTML anywhere beats plain text that stands before it:
  // the parts text/plain, text/html give 1. The match is exact; a type with parameters is left to
  // the loop below.
  for (const char* Wanted : {"text/html", "text/plain"})
    for (size_t I = 0; I < Parts.size(); ++I)
      if (Parts[I].PartType == mptText && Parts[I].ContentType == Wanted)
        return int(I);
  // Containers are at most MaxDepth deep, which bounds this recursion.
  for (size_t I = 0; I < Parts.size(); ++I)
  {
    const TMimePart& Part = Parts[I];
    if (Part.ParentPart != Index || Part.PartType != mptText)
      continue;
    if (Part.ContentType.startsWith("text"))
      return int(I);
    const QByteArray Media = MediaType(Part.ContentType);
    if (Media == "multipart/alternative" || Media == "multipart/mixed" || Media == "multipart/related")
    {
      const int Found = GetTextPart(int(I));
      if (Found != -1)
        return Found;
    }
  }
  return -1;
}

QString TMessage::PartText(const TMimePart& Part, const QString& CharSet) const
{
  return MailCharsetDecode(CharSet, Part.Body);
}

QString TMessage::GetBody()
{
  ReadStoredIds();
  const int Part = GetTextPart(-1);
  if (Part < 0)
    return MailCharsetDecode(GetBodyCharSet(), GetMsg().Body);
  const TMimePart& P = GetMsg().Parts[size_t(Part)];
  return PartText(P, !Ids().FCharSet.isEmpty() ? Ids().FCharSet : !P.CharSet.isEmpty() ? P.CharSet : GetBodyCharSet());
}

bool TMessage::IsHtmlPart(int Index)
{
  return (Index < 0 ? GetMsg().ContentType : GetMsg().Parts[size_t(Index)].ContentType).toLower().contains("html");
}

QString TMessage::GetBodyHTML()
{
  if (!IsHtmlPart(GetTextPart(-1)))
    return {};
  const qsizetype Translation =
    FindTranslation(C().FTranslations, C().FTranslation.FCurrTranslationFrom, C().FTranslation.FCurrTranslationTo);
  if (Translation >= 0)
    return TranslationText(C().FTranslations, Translation);
  return FontFaceNamesRestore(GetBody().trimmed());
}

QString TMessage::GetBodyText()
{
  const qsizetype Translation =
    FindTranslation(C().FTranslations, C().FTranslation.FCurrTranslationFrom, C().FTranslation.FCurrTranslationTo);
  if (Translation >= 0)
    return TranslationText(C().FTranslations, Translation);
  // As long as the source is not in memory the stored column is taken, which spares reading and
  // parsing the whole message. Once the source is there the text is made from it instead.
  if (C().FBodyText.isEmpty() && FIsStored && C().FSource.Count() == 0)
    C().FBodyText = QString::fromUtf8(LoadStrings(QStringLiteral("BodyText")));
  if (C().FBodyText.isEmpty() && FullLoaded() && (GetSource().Count() > 0 || C().FMsg))
    C().FBodyText = MakeBodyText();
  return C().FBodyText;
}

QString TMessage::MakeBodyText()
{
  // GetBodyHTML would hand over a current translation as the original; GetBodyText and
  // PrepareAhead rule that out before they call this.
  return IsHtmlPart(GetTextPart(-1)) ? HTMLToText(GetBodyHTML(), false).trimmed() : GetBody().trimmed();
}

void TMessage::SetBodyHTML(const QString& Html, bool Related)
{
  TMimeMessage& M = GetMsg();
  M.ClearBody();
  M.ContentType = "multipart/alternative";
  QString CharSet = GetCharset();
  // A charset that cannot hold the text would lose it: UTF-8 holds everything.
  if (CharSet.isEmpty() || !MailCharsetCanEncode(CharSet, Html))
    CharSet = QStringLiteral("UTF-8");
  // Bytes that pass the 8-bit code page unchanged go out as they are.
  const QByteArray Bytes = MailCharsetEncode(CharSet, Html);
  const bool EightBit = MailCharsetDecode(CharSet, StringToAnsi(AnsiToString(Bytes))) == Html;
  const QByteArray Transfer = EightBit ? "8bit" : "quoted-printable";
  const auto AddText = [&](const QByteArray& Type, const QString& Text) {
    TMimePart Part;
    Part.ContentType = Type;
    Part.CharSet = CharSet;
    Part.ContentTransfer = Transfer;
    Part.Body = MailCharsetEncode(CharSet, Text);
    M.Parts.push_back(Part);
  };
  // In multipart/alternative the richest form stands last, so the plain text goes in first.
  AddText("text/plain", FormatLinesMaxLength(HTMLToText(Html, false), false, 78));
  if (Related)
  {
    TMimePart Container;
    Container.ContentType = "multipart/related";
    M.Parts.push_back(Container);
  }
  AddText("text/html", FormatLinesMaxLength(Html, true, 78));
  // The parts are now 0 plain text, 1 container, 2 HTML, so the HTML is hung under index 1. This
  // counts on ClearBody having left no parts.
  if (Related)
    M.Parts.back().ParentPart = 1;
  WriteMsgToSource();
}

void TMessage::SetBodyText(const QString& Text)
{
  TMimeMessage& M = GetMsg();
  M.ClearBody();
  M.ContentType = "text/plain";
  M.CharSet = GetCharset();
  if (M.CharSet.isEmpty() || !MailCharsetCanEncode(M.CharSet, Text))
    M.CharSet = QStringLiteral("UTF-8");
  M.ContentTransfer.clear();
  M.Body = MailCharsetEncode(M.CharSet, FormatLinesMaxLength(Text, false, 78));
  WriteMsgToSource();
}

void TMessage::WriteMsgToSource()
{
  // The parsed message stays: it is what the source now says.
  std::unique_ptr<TMimeMessage> Msg = std::move(C().FMsg);
  // FMsg has to be set before this method is called, which the setters do through GetMsg. Held in
  // the local pointer, the parsed message outlives a drop of FMsg such as the one in Reset.
  SetSourceText(Msg->Write());
  Msg->Headers = C().FHeaders.Lines();
  C().FMsg = std::move(Msg);
  // These were derived from the old headers; left in place they would hide the new values from
  // getters such as GetHeaderCharSet.
  C().FHeaderCharset.clear();
  C().FFromFull.clear();
  C().FRecipientFull.clear();
  C().FCC.clear();
  C().FBCC.clear();
  C().FFromAddress.clear();
  C().FRecipientAddresses.clear();
  Touch();
}

bool TMessage::HasTranslation(const QString& From, const QString& To) const
{
  return FindTranslation(C().FTranslations, From, To) >= 0;
}

// Keeps one entry a pair: the old one goes, the new one is appended and made current, so
// GetBodyText returns it from now on.
void TMessage::PutTranslation(const QString& From, const QString& To, const QString& Text)
{
  const qsizetype Old = FindTranslation(C().FTranslations, From, To);
  if (Old >= 0)
    C().FTranslations.removeAt(Old);
  C().FTranslations << From + u'_' + To + u'=' + Text;
  C().FTranslation.FCurrTranslationFrom = From;
  C().FTranslation.FCurrTranslationTo = To;
}

namespace
{
// Takes every line of the header out, its continuation lines with it.
void DropHeader(QList<QByteArray>& Headers, const QByteArray& Name)
{
  const QByteArray Prefix = Name.toLower() + ':';
  QList<QByteArray> Kept;
  bool InHeader = false;
  for (const QByteArray& Line : std::as_const(Headers))
  {
    const bool Continuation = !Line.isEmpty() && (Line[0] == ' ' || Line[0] == '\t');
    // A continuation line shares the verdict on the header line above it: of "To: a,", " b" and
    // "Cc: c", dropping "To" leaves just "Cc: c".
    if (!Continuation)
      InHeader = Line.toLower().startsWith(Prefix);
    if (!InHeader)
      Kept.append(Line);
  }
  Headers = Kept;
}
}

void TMessage::SetHeaderValue(const QByteArray& Name, const QString& Value)
{
  TMimeMessage& M = GetMsg();
  DropHeader(M.Headers, Name);
  const QList<QByteArray> Encoded = EncodedWords::EncodeHeader(Value).split('\n');
  for (qsizetype I = 0; I < Encoded.size(); ++I)
  {
    QByteArray Line = Encoded[I];
    // Splitting at the line feed leaves the carriage return of a CR LF behind, and the header
    // lines are kept without line ends.
    if (Line.endsWith('\r'))
      Line.chop(1);
    M.Headers.append(I == 0 ? Name + ": " + Line : Line);
  }
  WriteMsgToSource();
}

void TMessage::SetSubject(const QString& Value)
{
  SetHeaderValue("Subject", Value);
}

void TMessage::SetMailPriority(int Value)
{
  // Changes the parsed headers alone; SetHeaderValue below writes both changes to the source in
  // one go.
  DropHeader(GetMsg().Headers, "Priority");
  // The header counts from 1: 0 becomes "1", 4 becomes "5", and a value out of range is clamped
  // first, so 7 becomes "5" too.
  SetHeaderValue("X-Priority", QString::number(std::clamp(Value, 0, 4) + 1));
}
