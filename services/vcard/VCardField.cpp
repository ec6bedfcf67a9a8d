#include "services/vcard/VCardField.h"

#include "foundation/text/QuotedPrintable.h"
#include "services/vcard/VCardText.h"

namespace
{
// Splits the text before the value at ";" outside double quotes.
QStringList SplitParameters(const QString& text, bool quotes = true)
{
  QStringList parts;
  QString current;
  bool quoted = false;
  for (const QChar c : text)
  {
    // Quotes enclose parameter values only; one in a name is an ordinary character.
    if (quotes && c == u'"' && (quoted || current.contains(u'=')))
      quoted = !quoted;
    if (c == u';' && !quoted)
    {
      parts += current;
      current.clear();
    }
    else
      current += c;
  }
  parts += current;
  // A quote that never closes quotes nothing.
  return quoted ? SplitParameters(text, false) : parts;
}

// A value's components: split at each ";" that is not escaped ("\;" stays inside its component,
// as in "N:Doe\;Jr;Ann;;;").
QStringList SplitComponents(const QString& value)
{
  QStringList components;
  QString current;
  for (qsizetype i = 0; i < value.size(); ++i)
  {
    if (value[i] == u'\\' && i + 1 < value.size() && value[i + 1] == u';')
    {
      current += QStringLiteral("\\;");
      ++i;
    }
    else if (value[i] == u';')
    {
      components += current;
      current.clear();
    }
    else
      current += value[i];
  }
  components += current;
  return components;
}

// A parameter value's parts for writing: split at "," and blanks, a quoted part kept whole.
QStringList SplitParameterValue(const QString& value)
{
  QStringList parts;
  QString current;
  bool quoted = false;
  for (const QChar c : value)
  {
    if (c == u'"')
      quoted = !quoted;
    if (!quoted && (c == u',' || c == u' '))
    {
      if (!current.isEmpty())
        parts += current;
      current.clear();
    }
    else
      current += c;
  }
  if (!current.isEmpty() || parts.isEmpty())
    parts += current;
  return parts;
}

// Quoted-printable kept to one logical line: every byte outside printable ASCII, "=", ";"
// and "\" as =HH, so the escaping and folding of the line cannot change it. The bytes are
// those of the charset the value is read back in.
QString EncodeQPLine(const QString& text, bool utf8)
{
  static const char Hex[] = "0123456789ABCDEF";
  QString result;
  for (const char c : utf8 ? text.toUtf8() : text.toLatin1())
  {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126 || c == '=' || c == ';' || c == '\\' || c == ',')
      result += u'=' + QChar(Hex[byte >> 4]) + QChar(Hex[byte & 15]);
    else
      result += QChar(c);
  }
  return result;
}

QString DecodeQP(const QString& text, bool utf8)
{
  if (utf8)
    return QPDecode(text);
  // Other charsets: the decoded bytes one character each (Latin-1).
  QByteArray bytes;
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    bool ok = false;
    if (text[i] == u'=' && i + 2 < text.size())
    {
      const int value = text.mid(i + 1, 2).toInt(&ok, 16);
      if (ok)
      {
        bytes += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    bytes += text[i].toLatin1();
  }
  return QString::fromLatin1(bytes);
}
}

TVCardField::TVCardField(const QString& vText)
{
  if (!vText.trimmed().isEmpty())
    SetvText(vText);
}

QString TVCardField::Value(qsizetype index) const
{
  return VCItem(FValues, index);
}

QString TVCardField::Attribute(const QString& name) const
{
  for (const auto& [key, value] : FAttributes)
    if (key == name)
      return value;
  return {};
}

bool TVCardField::HasAttribute(const QString& name) const
{
  for (const auto& attribute : FAttributes)
    if (attribute.first == name)
      return true;
  return false;
}

void TVCardField::SetAttribute(const QString& name, const QString& value)
{
  for (auto& attribute : FAttributes)
    if (attribute.first == name)
    {
      attribute.second = value;
      return;
    }
  FAttributes.append({name, value});
}

void TVCardField::RemoveAttribute(const QString& name)
{
  FAttributes.removeIf([&](const auto& attribute) { return attribute.first == name; });
}

void TVCardField::SetvText(const QString& value)
{
  const QString line = CardDAV::BSUnescape(value);
  FQuotedPrintable = false;
  FFieldName.clear();
  FFieldPrefix.clear();
  FAttributes.clear();
  FValues.clear();
  const qsizetype colon = line.indexOf(u':');
  if (colon == 0)
    return;
  QString name;
  if (colon < 0)
    name = line;
  else
  {
    QStringList parameters = SplitParameters(line.left(colon));
    name = parameters.takeFirst();
    for (const QString& parameter : parameters)
    {
      const qsizetype equals = parameter.indexOf(u'=');
      const QString key = equals < 0 ? QStringLiteral("TYPE") : parameter.left(equals).toUpper();
      QString text = equals < 0 ? parameter : parameter.mid(equals + 1);
      // A quoted TYPE list ("work,voice", as vCard 4.0 writers give it) is the list itself.
      if (key == u"TYPE" && text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
      if (equals < 0 && text.trimmed().isEmpty())
        continue;
      bool merged = false;
      for (auto& attribute : FAttributes)
        if (attribute.first == key)
        {
          if (attribute.second != text)
            attribute.second += u',' + text;
          merged = true;
          break;
        }
      if (!merged)
        FAttributes.append({key, text});
    }
    // The value starts right after the colon: a blank there belongs to it (a name the vault
    // holds with a leading blank, as it holds a control character), only the line's end goes.
    QString value = line.mid(colon + 1);
    while (value.endsWith(u'\r') || value.endsWith(u'\n'))
      value.chop(1);
    FValues = SplitComponents(value);
    if (Attribute(QStringLiteral("ENCODING")) == QLatin1String("QUOTED-PRINTABLE"))
    {
      FQuotedPrintable = true;
      RemoveAttribute(QStringLiteral("ENCODING"));
      const bool utf8 = Attribute(QStringLiteral("CHARSET")) == QLatin1String("UTF-8");
      for (QString& component : FValues)
        component = DecodeQP(component, utf8);
    }
  }
  const qsizetype dot = name.indexOf(u'.');
  if (dot > 0)
  {
    FFieldPrefix = name.left(dot);
    name = name.mid(dot + 1);
  }
  FFieldName = name.toUpper();
}

QString TVCardField::GetvText() const
{
  bool blank = true;
  for (const QString& component : FValues)
    if (!component.trimmed().isEmpty())
    {
      blank = false;
      break;
    }
  if (blank)
    return {};
  QString line = FFieldPrefix.trimmed().isEmpty() ? FFieldName : FFieldPrefix + u'.' + FFieldName;
  for (const auto& [name, value] : FAttributes)
    for (const QString& part : SplitParameterValue(value))
      line += u';' + name + u'=' + part;
  if (FQuotedPrintable)
  {
    // Each component on its own, so that a ";" inside one (=3B) stays inside it.
    QStringList encoded;
    for (const QString& component : FValues)
      encoded += EncodeQPLine(component, Attribute(QStringLiteral("CHARSET")) == QLatin1String("UTF-8"));
    return CardDAV::BSEscape(line + QStringLiteral(";ENCODING=QUOTED-PRINTABLE")) + u':' + encoded.join(u';');
  }
  QString text = CardDAV::BSEscape(line + u':' + Joined());
  // The commas of a list value separate its items (CATEGORIES:A,B,C), and those of a data or
  // geo URI belong to it: written as read.
  const QString first = Value(0);
  if (FFieldName == u"CATEGORIES" || FFieldName == u"NICKNAME" ||
      first.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) ||
      first.startsWith(QLatin1String("geo:"), Qt::CaseInsensitive))
    text.replace(QStringLiteral("\\,"), QStringLiteral(","));
  return text;
}
