/*
 * Turns the pictures in a message's HTML into inline attachments and points the HTML at them by
 * "cid:" address. StoreHTMLImages walks the start tags, RewriteAttributes the attributes of each,
 * and AddAttachmentFromHref and AddAttachment swap a data address or a file path for the new
 * attachment's content id. That id ties both sides together: after the walk, the ids met in the
 * HTML decide which inline attachments stay. The attachment list is the caller's and is changed in
 * place.
 */
#include "mail/ui/ComposePictures.h"

#include "model/items/Attachment.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace
{
// A start tag with its attributes: quoted values may hold ">".
const QRegularExpression& TagPattern()
{
  // Group 1 is the tag name, group 2 the attribute text with its leading white space. A letter
  // must follow "<", so end tags do not match.
  static const QRegularExpression Pattern(
    QStringLiteral(R"(<([a-zA-Z][a-zA-Z0-9]*)((?:\s+[^\s"'>/=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'>]+))?)*)\s*/?>)"));
  return Pattern;
}

const QRegularExpression& AttributePattern()
{
  // Group 3 still has its quotes, which DecodeAttribute strips; it is empty for an attribute
  // without a value.
  static const QRegularExpression Pattern(
    QStringLiteral(R"((\s+)([^\s"'>/=]+)(?:\s*=\s*("[^"]*"|'[^']*'|[^\s"'>]+))?)"));
  return Pattern;
}

QString DecodeAttribute(QString Value)
{
  if (Value.startsWith(u'"') || Value.startsWith(u'\''))
    Value = Value.mid(1, Value.size() - 2);
  // "&amp;" comes last, so that "&amp;lt;" ends as "&lt;" and is not decoded a second time to "<".
  Value.replace(QLatin1String("&quot;"), QLatin1String("\""))
    .replace(QLatin1String("&#39;"), QLatin1String("'"))
    .replace(QLatin1String("&lt;"), QLatin1String("<"))
    .replace(QLatin1String("&gt;"), QLatin1String(">"))
    .replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)))
    .replace(QLatin1String("&amp;"), QLatin1String("&"));
  return Value.trimmed();
}

// The local file an address names: a "file:" address, or an absolute path.
QString LocalPath(const QString& Address)
{
  if (Address.startsWith(u'/') && !Address.startsWith(QLatin1String("//")))
    return Address;
  const QUrl Url(Address);
  return Url.isValid() && Url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 ? Url.toLocalFile()
                                                                                                   : QString();
}

// Looser than LocalPath: a "file:" address that QUrl finds invalid is still local here but has an
// empty path there, so StoreHTMLImages drops it instead of leaving it in the message.
bool IsLocal(const QString& Address)
{
  return (Address.startsWith(u'/') && !Address.startsWith(QLatin1String("//"))) ||
         Address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

// The attachment is in the list from here on, so callers first make the checks that may refuse a
// picture.
TAttachment* NewInline(TAttachmentList& List)
{
  TAttachment* Attachment = List.AddNew();
  Attachment->FCID = NewPictureContentID();
  return Attachment;
}

// Calls Change(name, value) for each attribute of the start tag's attribute text; a changed
// value replaces the old one, an empty optional drops the attribute.
template <typename F>
QString RewriteAttributes(const QString& Attributes, F&& Change)
{
  QString Result;
  qsizetype Last = 0;
  auto It = AttributePattern().globalMatch(Attributes);
  while (It.hasNext())
  {
    const QRegularExpressionMatch Match = It.next();
    Result += Attributes.mid(Last, Match.capturedStart() - Last);
    Last = Match.capturedEnd();
    const QString Name = Match.captured(2).toLower();
    // Change edits Value in place and returns true to have it written; with Keep cleared as well,
    // the attribute goes together with the white space before it.
    bool Keep = true;
    QString Value = DecodeAttribute(Match.captured(3));
    if (Change(Name, Value, Keep))
    {
      // The value is written in double quotes whatever it had before; escaping keeps a quote
      // inside it from ending it early.
      if (Keep)
        Result += Match.captured(1) + Match.captured(2) + QStringLiteral("=\"") + Value.toHtmlEscaped() + u'"';
    }
    else
      Result += Match.captured(0);
  }
  return Result + Attributes.mid(Last);
}
}  // namespace

QString NewPictureContentID()
{
  const quint64 Value = QRandomGenerator::system()->generate64();
  // Padded to 16 hex digits: 255 gives "cid:00000000000000FF". Callers cut the four characters of
  // "cid:" to make a file name.
  return QStringLiteral("cid:") + QStringLiteral("%1").arg(Value, 16, 16, QLatin1Char('0')).toUpper();
}

bool AddAttachmentFromHref(QString& Url, TAttachmentList& List)
{
  const qsizetype Comma = Url.indexOf(u',');
  if (Comma < 0)
    return false;
  const QString Head = Url.left(Comma);
  const QLatin1String Prefix("data:image/");
  if (!Head.startsWith(Prefix, Qt::CaseInsensitive) || !Head.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
    return false;
  // 7 is the length of ";base64": "data:image/png;base64" has 21 characters, less 11 and 7 leaves
  // the 3 of "png". An empty type fails the token check below.
  const QString Type = Head.mid(Prefix.size(), Head.size() - Prefix.size() - 7);
  // A type is a token: nothing of it may leave the file name.
  static const QRegularExpression Token(QStringLiteral("^[A-Za-z0-9.+-]+$"));
  if (!Token.match(Type).hasMatch())
    return false;
  QByteArray Data = QByteArray::fromBase64(Url.mid(Comma + 1).toLatin1());
  QBuffer Stream(&Data);
  Stream.open(QIODevice::ReadOnly);
  TAttachment* Attachment = NewInline(List);
  Attachment->LoadDataFromStream(Stream);
  Attachment->SetFileName(Attachment->FCID.mid(4) + u'.' + Type.toLower());
  // Url changes only on success; a refused address stays as it came.
  Url = Attachment->FCID;
  return true;
}

bool AddAttachment(QString& Path, TAttachmentList& List)
{
  if (Path.isEmpty() || !QFileInfo(Path).isFile())
    return false;
  TAttachment* Attachment = NewInline(List);
  Attachment->LoadDataFromFile(Path);
  Path = Attachment->FCID;
  return true;
}

QString AddPastedBitmap(const QImage& Picture, TAttachmentList& List)
{
  QByteArray Data;
  QBuffer Stream(&Data);
  Stream.open(QIODevice::WriteOnly);
  // JPEG has no transparency: what was clear shows white, as on the page.
  QImage Opaque(Picture.size(), QImage::Format_RGB32);
  Opaque.fill(Qt::white);
  {
    // The block ends the painter before the image is saved.
    QPainter Painter(&Opaque);
    Painter.drawImage(0, 0, Picture);
  }
  if (Picture.isNull() || !Opaque.save(&Stream, "JPEG", 90))
    return {};
  Stream.close();
  // Opening again puts the position back at the start, so the load reads the whole JPEG.
  Stream.open(QIODevice::ReadOnly);
  TAttachment* Attachment = NewInline(List);
  Attachment->LoadDataFromStream(Stream);
  Attachment->SetFileName(Attachment->FCID.mid(4) + QStringLiteral(".jpg"));
  return Attachment->FCID;
}

bool IsPictureFile(const QString& Path)
{
  static const QStringList Extensions = {"bmp", "dib", "wmf", "art", "ico", "jpg", "jpeg", "jpe", "jfif", "png", "gif"};
  // Goes by the last suffix alone, in any case; the file is not opened.
  return Extensions.contains(QFileInfo(Path).suffix().toLower());
}

QString ImageSrc(const QString& ImageTag)
{
  const QRegularExpressionMatch Tag = TagPattern().match(ImageTag);
  if (!Tag.hasMatch())
    return {};
  QString Src;
  // RewriteAttributes serves only as a reader here: its result is dropped, and the first src that
  // is not empty wins.
  RewriteAttributes(Tag.captured(2), [&](const QString& Name, const QString& Value, bool&) {
    if (Name == QLatin1String("src") && Src.isEmpty())
      Src = Value;
    return false;
  });
  return Src;
}

int StoreHTMLImages(QString& Html, TAttachmentList& List, bool PlainText, const QSet<QString>& InsertedPictures)
{
  QSet<QString> Referenced;
  if (!PlainText)
  {
    QString Result;
    qsizetype Last = 0;
    auto It = TagPattern().globalMatch(Html);
    while (It.hasNext())
    {
      const QRegularExpressionMatch Tag = It.next();
      const bool Image = Tag.captured(1).compare(QLatin1String("img"), Qt::CaseInsensitive) == 0;
      const QString Attributes = RewriteAttributes(Tag.captured(2), [&](const QString& Name, QString& Value, bool& Keep) {
        // A picture's source, or a background picture (the page's on the body among them).
        const bool Source = (Image && Name == QLatin1String("src")) || Name == QLatin1String("background");
        if (!Source)
          return false;
        bool Changed = false;
        // On success Value is already the new "cid:" address, so it is counted as referenced
        // below.
        if (AddAttachmentFromHref(Value, List))
          Changed = true;
        else if (IsLocal(Value))
        {
          // Only what the user put into this window is read from this computer.
          QString Path = LocalPath(Value);
          if (InsertedPictures.contains(Path) && AddAttachment(Path, List))
            Value = Path;
          else
            Keep = false;
          Changed = true;
        }
        // Covers both pictures just stored and those that were attachments before; lower case
        // makes the later comparison ignore case.
        if (Keep && Value.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive))
          Referenced.insert(Value.toLower());
        return Changed;
      });
      Result += Html.mid(Last, Tag.capturedStart() - Last);
      Last = Tag.capturedEnd();
      // An untouched tag is copied as it stood, so its spacing and quoting survive.
      if (Attributes == Tag.captured(2))
        Result += Tag.captured(0);
      else
        Result += u'<' + Tag.captured(1) + Attributes +
                  (Tag.captured(0).endsWith(QLatin1String("/>")) ? QStringLiteral(" />") : QStringLiteral(">"));
    }
    Html = Result + Html.mid(Last);
  }
  int Count = 0;
  // Runs backwards because deleting an entry shifts those after it.
  for (int I = List.Count() - 1; I >= 0; --I)
  {
    const TAttachment* Attachment = List[I];
    if (Attachment->FCID.isEmpty())
      continue;
    // Ordinary attachments, without a content id, were passed over above. An inline one stays only
    // while the HTML names it, so a picture deleted from the text goes too; plain text keeps none.
    if (!PlainText && Referenced.contains(Attachment->FCID.toLower()))
      ++Count;
    else
      List.Delete(I, false);
  }
  return Count;
}
