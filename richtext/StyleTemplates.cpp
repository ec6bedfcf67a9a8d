/*
 * Keeps the editor's named styles: loads them from the settings folder, saves them there and lays
 * them over text and paragraphs. Loading reads the current text file or, without one, turns the
 * records of an older binary file into templates; saving writes only when something changed. A
 * template carries masks that decide, for properties such as font name and indents, whether
 * applying it changes them. Text and paragraphs it was applied to are marked with its Id, by which
 * RestyleTemplateText finds them later; unmarked text is recognised by its look, comparing its
 * format before and after the template is laid over it.
 */
#include "richtext/StyleTemplates.h"

#include "foundation/core/LangTexts.h"
#include "foundation/text/Charsets.h"
#include "platform/core/Exception.h"
#include "richtext/RaisedText.h"
#include "richtext/RichDocument.h"
#include "richtext/StyleConversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace
{
// Numbers of language texts. The last one is a list whose entries DefaultStyleTemplates takes by
// position, so its order has to match the rows there.
constexpr int DefaultStyleNameText = /*lang*/ 432;
constexpr int SampleStyleNameText = /*lang*/ 435;
constexpr int DefaultTemplateNamesText = /*lang*/ 414;

// Twips per pixel at 96 dpi.
constexpr int TwipsPerPixel = 15;

// ---- old record files

int32_t Int32At(const char* record, int offset)
{
  // These readers check no bounds: ReadOldStyles hands on whole records only, and the offsets used
  // lie within one. qFromLittleEndian also copes with an address that is not aligned, as a record
  // may start anywhere in the file's bytes.
  return qFromLittleEndian<int32_t>(record + offset);
}

uint32_t UInt32At(const char* record, int offset)
{
  return qFromLittleEndian<uint32_t>(record + offset);
}

uint16_t UInt16At(const char* record, int offset)
{
  return qFromLittleEndian<uint16_t>(record + offset);
}

uint8_t ByteAt(const char* record, int offset)
{
  return uint8_t(record[offset]);
}

// UTF-16 code units up to the first 0 unit or the field's end.
QString Utf16At(const char* record, int offset, int units)
{
  QString text;
  for (int i = 0; i < units; ++i)
  {
    const char16_t unit = qFromLittleEndian<uint16_t>(record + offset + 2 * i);
    if (unit == 0)
      break;
    text += QChar(unit);
  }
  return text;
}

// Where the paragraph part of a record lies. FirstIndent is the first of five 32-bit numbers in a
// row (first, left and right indent, space before and after), so the part takes 20 bytes up to
// Alignment: 284 + 20 = 304, or 292 + 20 = 312.
struct TParaOffsets
{
  int FirstIndent, Alignment, LineSpacing, LineSpacingType;
};

// Turns one record into a text style and a paragraph style that share a key as their Name, plus a
// shortcut entry and, except for the default style, a line. UpgradeOldStyles joins the halves
// again by that key. The record must hold OldStyleRecordSize(format) bytes.
void ReadRecord(const char* record, TOldStylesFormat format, const QFont& defaultFont, int& nextKey, TOldStyles& out)
{
  TRVSTFontInfo text;
  // The font name is a length byte followed by its characters in the ANSI charset; even the
  // longest, 255, ends at offset 256, where the size begins.
  const int nameLength = ByteAt(record, 0);
  text.FontName = AnsiToString(QByteArray(record + 1, nameLength));
  text.Size = Int32At(record, 256);
  text.Color = UInt32At(record, 260);
  text.BackColor = UInt32At(record, 264);
  text.Charset = ByteAt(record, 268);
  // Bits other than these four are dropped, so nothing unknown gets into a template's style.
  text.Style = ByteAt(record, 269) & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
  text.VShift = Int32At(record, 272);
  text.CharScale = Int32At(record, 276);
  text.CharSpacing = Int32At(record, 280);
  text.Unicode = true;

  const bool v3 = format == TOldStylesFormat::Styles3;
  TRVSTParaInfo para;
  // Styles3 has the underline type and colour at 284 and 288, which moves the paragraph part up by
  // 8 bytes against the two older formats.
  const TParaOffsets at = v3 ? TParaOffsets{292, 312, 316, 320} : TParaOffsets{284, 304, 308, 312};
  para.FirstIndent = Int32At(record, at.FirstIndent);
  para.LeftIndent = Int32At(record, at.FirstIndent + 4);
  para.RightIndent = Int32At(record, at.FirstIndent + 8);
  para.SpaceBefore = Int32At(record, at.FirstIndent + 12);
  para.SpaceAfter = Int32At(record, at.FirstIndent + 16);
  // The byte is unsigned, so only the upper end needs a limit: a 7 becomes 3. Larger values would
  // later be refused by Plausible when the new file is read back.
  para.Alignment = std::min<int>(ByteAt(record, at.Alignment), 3);
  para.LineSpacing = Int32At(record, at.LineSpacing);
  para.LineSpacingType = std::min<int>(ByteAt(record, at.LineSpacingType), 3);

  // Stays 0, no shortcut, for the oldest format, whose records have the name where the later ones
  // have the shortcut.
  uint16_t shortCut = 0;
  QString name;
  switch (format)
  {
  case TOldStylesFormat::Styles: name = Utf16At(record, 314, 257); break;
  case TOldStylesFormat::Styles2:
    shortCut = UInt16At(record, 314);
    name = Utf16At(record, 316, 256);
    break;
  case TOldStylesFormat::Styles3:
    text.UnderlineType = std::min<int>(ByteAt(record, 284), 12);
    text.UnderlineColor = UInt32At(record, 288);
    para.BackgroundColor = UInt32At(record, 324);
    shortCut = UInt16At(record, 328);
    name = Utf16At(record, 330, 256);
    break;
  }

  QString key;
  QString lineText;
  // The names are compared as they stand in the record, before translation. The default style
  // takes the present default font instead of the recorded one and gets no line, as
  // UpgradeOldStyles builds its template separately.
  if (name == DefaultStyleName)
  {
    const TRVSTFontInfo font = FontInfoOfFont(defaultFont);
    text = font;
    key = QStringLiteral("0");
    lineText = GetLangStr(DefaultStyleNameText);
  }
  else
  {
    // Every line gets a key of its own that is never 0, the default's and the "no template" of
    // the box, so no user style can be taken for either.
    const int lineKey = name == SampleStyleName ? SampleStyleKey : nextKey++;
    // nextKey moves on only for user styles: the records default, "A", sample, "B" get the keys 0,
    // 1, SampleStyleKey and 2.
    lineText = name == SampleStyleName ? GetLangStr(SampleStyleNameText) : name;
    key = QString::number(lineKey);
    out.Lines.emplace_back(lineText, lineKey);
  }
  // The Name of both halves holds the key, not the visible name; that one stands in Lines and
  // ShortCuts.
  text.Name = key;
  para.Name = key;
  out.TextStyles.push_back(text);
  out.ParaStyles.push_back(para);
  // Filed under the translated name, so UpgradeOldStyles has to look the default's shortcut up
  // with the same language text.
  out.ShortCuts.emplace_back(lineText, shortCut);
}

// The first entry of that name counts. No entry gives nullopt, which the callers turn into 0.
std::optional<uint16_t> ShortCutOf(const std::vector<std::pair<QString, uint16_t>>& list, const QString& name)
{
  for (const auto& [entry, shortCut] : list)
    if (entry == name)
      return shortCut;
  return std::nullopt;
}

// ---- "Styles4.dat"

QByteArray Escaped(const QString& text)
{
  // Works on the UTF-8 bytes. Line ends have to go because the file holds one property per line,
  // and '%' because it starts an escape: "50%" is written as "50%25", a line feed as "%0A". An '='
  // may stay, as the reader splits a line at its first one.
  QByteArray out;
  for (const char c : text.toUtf8())
  {
    if (c == '%' || c == '\r' || c == '\n')
      out += '%' + QByteArray::number(uint8_t(c), 16).rightJustified(2, '0').toUpper();
    else
      out += c;
  }
  return out;
}

// The reverse of Escaped; nullopt when a '%' is not followed by two characters that read as a
// hexadecimal number.
std::optional<QString> Unescaped(const QByteArray& bytes)
{
  QByteArray out;
  for (qsizetype i = 0; i < bytes.size(); ++i)
  {
    if (bytes[i] != '%')
    {
      out += bytes[i];
      continue;
    }
    // At least two bytes must follow the '%': in "%0A" i is 0 and the size 3, so it passes, while
    // "%0" has size 2 and is refused.
    if (i + 2 >= bytes.size())
      return std::nullopt;
    bool ok = false;
    const int value = bytes.mid(i + 1, 2).toInt(&ok, 16);
    if (!ok)
      return std::nullopt;
    // Bytes are collected first and decoded as UTF-8 at the end, since one character may consist
    // of several bytes.
    out += char(value);
    i += 2;
  }
  return QString::fromUtf8(out);
}

// Lengths are whole pixels in memory and twips in the file: 4 pixels are written as 60.
int PixelsToTwips(int pixels)
{
  return pixels * TwipsPerPixel;
}

int TwipsToPixels(int twips)
{
  // Rounds to the nearest pixel, so a file with twips that are no multiple of 15 still reads: 70 /
  // 15 = 4.67 gives 5.
  return int(std::lround(double(twips) / TwipsPerPixel));
}

// One property of a template as it stands in the file: its key, how it is written and read.
struct TField
{
  // The text before the '=' of a line. Changing one makes existing files lose that property, as
  // ReadStylesFile passes over keys it does not know.
  const char* Key;
  std::function<QByteArray(const TRVStyleTemplate&)> Write;
  // False for a value that cannot be taken; ReadStylesFile then refuses the whole file.
  std::function<bool(TRVStyleTemplate&, const QByteArray&)> Read;
};

// The entry for a number in the text or paragraph part of a template. The part and its member come
// as member pointers, so one template serves both; length marks values kept in pixels but written
// in twips.
template <typename T>
TField IntField(const char* key, T TRVStyleTemplate::*part, auto member, bool length = false)
{
  // The lambdas capture by value because they live on in the static table of Fields() after this
  // call has returned.
  return TField{key,
                [=](const TRVStyleTemplate& t) {
                  const auto value = (t.*part).*member;
                  return QByteArray::number(length ? PixelsToTwips(int(value)) : int64_t(value));
                },
                [=](TRVStyleTemplate& t, const QByteArray& text) {
                  bool ok = false;
                  const qlonglong value = text.toLongLong(&ok);
                  using V = std::remove_reference_t<decltype((t.*part).*member)>;
                  // Checked in 64 bits before the value is narrowed to the member's type. Without
                  // it a number too large would wrap into another valid one, as 300 becomes 44 in
                  // an unsigned 8-bit member.
                  if (!ok || value < qlonglong(std::numeric_limits<V>::min()) ||
                      value > qlonglong(std::numeric_limits<V>::max()))
                    return false;
                  (t.*part).*member = length ? V(TwipsToPixels(int(value))) : V(value);
                  return true;
                }};
}

// The same for a number that is a direct member of the template, with no change of unit.
template <typename V>
TField TopIntField(const char* key, V TRVStyleTemplate::*member)
{
  return TField{key, [=](const TRVStyleTemplate& t) { return QByteArray::number(int64_t(t.*member)); },
                [=](TRVStyleTemplate& t, const QByteArray& text) {
                  bool ok = false;
                  const qlonglong value = text.toLongLong(&ok);
                  if (!ok || value < qlonglong(std::numeric_limits<V>::min()) ||
                      value > qlonglong(std::numeric_limits<V>::max()))
                    return false;
                  t.*member = V(value);
                  return true;
                }};
}

// The one table behind both writing and reading, so a property added here is saved and loaded
// alike. Its order is the order of the lines in the file; reading goes by key and accepts any
// order. Built on the first call and then shared.
const std::vector<TField>& Fields()
{
  using F = TRVSTFontInfo;
  using P = TRVSTParaInfo;
  using T = TRVStyleTemplate;
  static const std::vector<TField> fields{
    {"Name", [](const T& t) { return Escaped(t.Name); },
     [](T& t, const QByteArray& text) {
       const std::optional<QString> name = Unescaped(text);
       if (name)
         t.Name = *name;
       return name.has_value();
     }},
    TopIntField("Id", &T::Id),
    {"Kind", [](const T& t) { return QByteArray::number(int(t.Kind)); },
     [](T& t, const QByteArray& text) {
       bool ok = false;
       const int kind = text.toInt(&ok);
       // Checked before the cast, so that Kind never holds a number outside its enumeration.
       if (!ok || kind < rvstkParaText || kind > rvstkText)
         return false;
       t.Kind = TRVStyleTemplateKind(kind);
       return true;
     }},
    TopIntField("ShortCut", &T::ShortCut),
    TopIntField("TextProperties", &T::ValidTextProperties),
    TopIntField("ParaProperties", &T::ValidParaProperties),
    {"FontName", [](const T& t) { return Escaped(t.TextStyle.FontName); },
     [](T& t, const QByteArray& text) {
       const std::optional<QString> name = Unescaped(text);
       if (name)
         t.TextStyle.FontName = *name;
       return name.has_value();
     }},
    IntField("FontSize", &T::TextStyle, &F::Size),
    IntField("Color", &T::TextStyle, &F::Color),
    IntField("BackColor", &T::TextStyle, &F::BackColor),
    IntField("Charset", &T::TextStyle, &F::Charset),
    IntField("FontStyle", &T::TextStyle, &F::Style),
    IntField("VShift", &T::TextStyle, &F::VShift),
    IntField("CharScale", &T::TextStyle, &F::CharScale),
    IntField("CharSpacing", &T::TextStyle, &F::CharSpacing, true),
    IntField("UnderlineType", &T::TextStyle, &F::UnderlineType),
    IntField("UnderlineColor", &T::TextStyle, &F::UnderlineColor),
    IntField("FirstIndent", &T::ParaStyle, &P::FirstIndent, true),
    IntField("LeftIndent", &T::ParaStyle, &P::LeftIndent, true),
    IntField("RightIndent", &T::ParaStyle, &P::RightIndent, true),
    IntField("SpaceBefore", &T::ParaStyle, &P::SpaceBefore, true),
    IntField("SpaceAfter", &T::ParaStyle, &P::SpaceAfter, true),
    IntField("Alignment", &T::ParaStyle, &P::Alignment),
    IntField("LineSpacing", &T::ParaStyle, &P::LineSpacing),
    IntField("LineSpacingType", &T::ParaStyle, &P::LineSpacingType),
    IntField("ParaColor", &T::ParaStyle, &P::BackgroundColor),
  };
  return fields;
}

// A value read back is one the editor can use: sizes, per cents and the kinds within their
// ranges.
bool Plausible(const TRVStyleTemplate& t)
{
  const TRVSTFontInfo& f = t.TextStyle;
  const TRVSTParaInfo& p = t.ParaStyle;
  // An Id must be above 0 because a format without a mark reads as 0, which means no template.
  // Alignment and line spacing type up to 3 match the four-entry tables in TemplateParaFormat.
  return t.Id > 0 && f.Size >= 1 && f.Size <= 1638 && f.CharScale >= 1 && f.CharScale <= 1000 &&
         f.UnderlineType >= 0 && f.UnderlineType <= 12 && p.Alignment >= 0 && p.Alignment <= 3 &&
         p.LineSpacingType >= 0 && p.LineSpacingType <= 3;
}

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
  // QSaveFile writes to a temporary file and puts it in place on commit. When a step fails, the
  // exception leaves before that and the former file stays as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw Exception(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

// Old files are a few kilobytes; one far larger is no style file.
constexpr qint64 MaxStylesFileBytes = 16 * 1024 * 1024;

// No value means the file could not be opened. One that is too large gives empty bytes instead: it
// counts as present, and ReadStylesFile refuses it for want of the first line.
std::optional<QByteArray> ReadWholeFile(const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  if (file.size() > MaxStylesFileBytes)
    return QByteArray();
  return file.readAll();
}
}  // namespace

// ---------------------------------------------------------------------------------------

int TRVStyleTemplateCollection::IndexOfName(const QString& name) const
{
  // Exact comparison, case included; the first match counts, -1 when there is none.
  const auto it = std::find_if(Items.begin(), Items.end(), [&](const auto& t) { return t.Name == name; });
  return it == Items.end() ? -1 : int(it - Items.begin());
}

int TRVStyleTemplateCollection::IndexOfId(int id) const
{
  const auto it = std::find_if(Items.begin(), Items.end(), [&](const auto& t) { return t.Id == id; });
  return it == Items.end() ? -1 : int(it - Items.begin());
}

// The pointer leads into Items, so it must not be kept across an insertion or removal. Null when
// no template has the Id.
TRVStyleTemplate* TRVStyleTemplateCollection::FindById(int id)
{
  const int index = IndexOfId(id);
  return index < 0 ? nullptr : &Items[size_t(index)];
}

// Keeps Ids positive and unique: a template whose Id is 0, negative or taken gets the highest one
// plus 1. With 1 to 8 in the list, both Id 0 and Id 3 become 9. The returned reference is good
// only until Items changes again.
TRVStyleTemplate& TRVStyleTemplateCollection::Insert(TRVStyleTemplate templ, int index)
{
  if (templ.Id <= 0 || IndexOfId(templ.Id) >= 0)
  {
    int highest = 0;
    for (const TRVStyleTemplate& t : Items)
      highest = std::max(highest, t.Id);
    templ.Id = highest + 1;
  }
  // A negative index, or one past the end, appends.
  const auto at = index < 0 || index > Count() ? Items.end() : Items.begin() + index;
  return *Items.insert(at, std::move(templ));
}

void TRVStyleTemplateCollection::RemoveId(int id)
{
  std::erase_if(Items, [id](const TRVStyleTemplate& t) { return t.Id == id; });
}

TRVSTFontInfo FontInfoOfFont(const QFont& font)
{
  TRVSTFontInfo info;
  info.FontName = font.family();
  // pointSize() is -1 for a font whose size was set in pixels; 12 stands in then.
  info.Size = font.pointSize() > 0 ? font.pointSize() : 12;
  info.Style = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) | (font.underline() ? fsUnderline : 0) |
               (font.strikeOut() ? fsStrikeOut : 0);
  return info;
}

// Takes over only what FontInfoOfFont reads, so colours, shift and spacing of the info are not in
// the font.
QFont FontOfFontInfo(const TRVSTFontInfo& info)
{
  QFont font(info.FontName, info.Size);
  font.setBold(info.Style & fsBold);
  font.setItalic(info.Style & fsItalic);
  font.setUnderline(info.Style & fsUnderline);
  font.setStrikeOut(info.Style & fsStrikeOut);
  return font;
}

// Leaves Id, shortcut and paragraph style alone. LoadStyleTemplates relies on this: the template
// read from the file keeps those while its font becomes the present default.
void MakeDefaultTemplate(TRVStyleTemplate& templ, const QFont& defaultFont)
{
  templ.Name = DefaultStyleName;
  templ.TextStyle = FontInfoOfFont(defaultFont);
  templ.ValidTextProperties = DefaultTextProperties;
  templ.ValidParaProperties = TemplateParaProperties;
  templ.Kind = rvstkParaText;
}

std::vector<TRVStyleTemplate> DefaultStyleTemplates()
{
  // One row per built-in template. Indent goes to both sides, LeftOnly is added on the left: the
  // seventh row gets 40 and 40, the eighth 30 and 0.
  struct TRow
  {
    int Size;
    TFontStyles Style;
    TColor Color;
    int Alignment, Indent, SpaceBefore, SpaceAfter, LeftOnly;
  };
  constexpr TColor blue = 0xFF6633;
  constexpr TColor none = clWindowText;
  static constexpr std::array<TRow, 8> rows{{
    {16, 0, blue, 0, 0, 12, 0, 0},
    {13, 0, blue, 0, 0, 2, 0, 0},
    {28, 0, none, 0, 0, 0, 0, 0},
    {11, 0, clGray, 0, 0, 0, 8, 0},
    {11, fsItalic, none, 0, 0, 0, 0, 0},
    {11, fsBold, none, 0, 0, 0, 0, 0},
    {11, fsItalic, clGray, 2, 40, 10, 8, 0},
    {11, 0, none, 0, 0, 0, 0, 30},
  }};
  std::vector<TRVStyleTemplate> templates;
  for (size_t i = 0; i < rows.size(); ++i)
  {
    const TRow& row = rows[i];
    TRVStyleTemplate t;
    // The row number picks both the name and the Id, 1 to 8. Moving a row would pair it with
    // another name and give its Id to a different look.
    t.Name = GetLangSubStr(DefaultTemplateNamesText, int(i));
    t.Id = int(i) + 1;
    t.TextStyle.FontName = QStringLiteral("Calibri");
    t.TextStyle.Size = row.Size;
    t.TextStyle.Style = row.Style;
    t.TextStyle.Color = row.Color;
    t.ParaStyle.Alignment = row.Alignment;
    t.ParaStyle.LeftIndent = row.Indent + row.LeftOnly;
    t.ParaStyle.RightIndent = row.Indent;
    t.ParaStyle.SpaceBefore = row.SpaceBefore;
    t.ParaStyle.SpaceAfter = row.SpaceAfter;
    templates.push_back(std::move(t));
  }
  return templates;
}

// ---------------------------------------------------------------------------------------

int OldStyleRecordSize(TOldStylesFormat format)
{
  // The name closes each record: 314 + 2 * 257 = 828 for Styles and 316 + 2 * 256 = 828 for
  // Styles2. In Styles3 it ends at 330 + 2 * 256 = 842, and two more bytes belong to the record.
  return format == TOldStylesFormat::Styles3 ? 844 : 828;
}

TOldStyles ReadOldStyles(const QByteArray& bytes, TOldStylesFormat format, const QFont& defaultFont)
{
  TOldStyles out;
  const int size = OldStyleRecordSize(format);
  // Runs on through all records, so user styles get 1, 2, 3 in file order.
  int nextKey = 1;
  // Only whole records: a cut last one holds no name to file it under.
  for (qsizetype at = 0; at + size <= bytes.size(); at += size)
    ReadRecord(bytes.constData() + at, format, defaultFont, nextKey, out);
  return out;
}

// Searched from the end, so of several styles with one name the last added counts. The name looked
// for is the key that ReadRecord stored.
int FindTextStyleByName(const std::vector<TRVSTFontInfo>& styles, const QString& name)
{
  for (int i = int(styles.size()) - 1; i >= 0; --i)
    if (styles[size_t(i)].Name == name)
      return i;
  return -1;
}

int FindParaStyleByName(const std::vector<TRVSTParaInfo>& styles, const QString& name)
{
  for (int i = int(styles.size()) - 1; i >= 0; --i)
    if (styles[size_t(i)].Name == name)
      return i;
  return -1;
}

// Builds the full list: the default template first, then the eight built-in ones, then the user's
// lines in their order. An empty TOldStyles gives just the first two groups, which is how
// LoadStyleTemplates makes a fresh list.
TRVStyleTemplateCollection UpgradeOldStyles(const TOldStyles& old, const QFont& defaultFont)
{
  TRVStyleTemplateCollection styles;
  for (TRVStyleTemplate& t : DefaultStyleTemplates())
    styles.Insert(std::move(t));
  TRVStyleTemplate defaultTemplate;
  MakeDefaultTemplate(defaultTemplate, defaultFont);
  defaultTemplate.ShortCut = ShortCutOf(old.ShortCuts, GetLangStr(DefaultStyleNameText)).value_or(0);
  // Put in at the front but after the others, so the built-in ones have their Ids 1 to 8 already
  // and the default has to take another if its own is not free.
  styles.Insert(std::move(defaultTemplate), 0);
  for (const auto& [text, key] : old.Lines)
  {
    const QString name = QString::number(key);
    const int textIndex = FindTextStyleByName(old.TextStyles, name);
    const int paraIndex = FindParaStyleByName(old.ParaStyles, name);
    // A line counts only with both halves; one alone would make a template with half its look
    // missing.
    if (textIndex < 0 || paraIndex < 0)
      continue;
    TRVStyleTemplate t;
    t.Name = text;
    t.TextStyle = old.TextStyles[size_t(textIndex)];
    // The key has done its work of joining the halves; the visible name is the template's own.
    t.TextStyle.Name.clear();
    t.ParaStyle = old.ParaStyles[size_t(paraIndex)];
    t.ParaStyle.Name.clear();
    t.ShortCut = ShortCutOf(old.ShortCuts, text).value_or(0);
    styles.Insert(std::move(t));
  }
  return styles;
}

// ---------------------------------------------------------------------------------------

QByteArray StylesFileBytes(const TRVStyleTemplateCollection& styles)
{
  // A first line that names the format, then for each template a "[template]" line and one
  // "key=value" line per entry of Fields().
  QByteArray out = StylesFileMagic + '\n';
  for (const TRVStyleTemplate& t : styles.Items)
  {
    out += "[template]\n";
    for (const TField& field : Fields())
      out += QByteArray(field.Key) + '=' + field.Write(t) + '\n';
  }
  return out;
}

// Strict with what it knows and lenient with what it does not: a bad first line, a line without a
// key or a bad value refuses the whole file, while an unknown key is passed over. Properties
// missing from a template keep their initial values.
std::optional<TRVStyleTemplateCollection> ReadStylesFile(const QByteArray& bytes)
{
  QList<QByteArray> lines = bytes.split('\n');
  if (lines.isEmpty() || lines.first() != StylesFileMagic)
    return std::nullopt;
  // Pointers into the static table of Fields(), which does not change once built.
  std::map<QByteArray, const TField*> fields;
  for (const TField& field : Fields())
    fields.emplace(field.Key, &field);
  TRVStyleTemplateCollection styles;
  std::optional<TRVStyleTemplate> current;
  // Closes the template being read and adds it to the list; true with nothing to do when none is
  // open. It runs at each "[template]" line and once more after the loop, without which the last
  // template would be lost.
  const auto finish = [&] {
    if (!current)
      return true;
    // A repeated Id refuses the file rather than being renumbered as Insert would do, since marks
    // in texts refer to templates by Id. That is also why the template goes straight into Items.
    if (!Plausible(*current) || styles.IndexOfId(current->Id) >= 0)
      return false;
    styles.Items.push_back(std::move(*current));
    current.reset();
    return true;
  };
  for (qsizetype i = 1; i < lines.size(); ++i)
  {
    const QByteArray& line = lines[i];
    // The file ends with a line feed, so splitting leaves an empty last entry.
    if (line.isEmpty())
      continue;
    if (line == "[template]")
    {
      if (!finish())
        return std::nullopt;
      current.emplace();
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    // Also refuses a property before the first "[template]" and a line that starts with '='.
    if (!current || equals <= 0)
      return std::nullopt;
    const auto field = fields.find(line.left(equals));
    if (field != fields.end() && !field->second->Read(*current, line.mid(equals + 1)))
      return std::nullopt;
  }
  if (!finish())
    return std::nullopt;
  return styles;
}

// ---------------------------------------------------------------------------------------

TLoadedStyles LoadStyleTemplates(const QString& folder, const QFont& defaultFont)
{
  TLoadedStyles loaded;
  const QDir dir(folder);
  // No settings folder (a tool that never set one): the defaults, and no file of the current
  // folder taken for the user's.
  const std::optional<QByteArray> bytes =
    folder.isEmpty() ? std::nullopt : ReadWholeFile(dir.filePath(StylesFileName));
  if (bytes)
  {
    if (std::optional<TRVStyleTemplateCollection> styles = ReadStylesFile(*bytes))
    {
      loaded.Styles = std::move(*styles);
      // The default template has to be there; a file without it gets one at the front, with a free
      // Id from Insert.
      int index = loaded.Styles.IndexOfName(DefaultStyleName);
      if (index < 0)
      {
        loaded.Styles.Insert(TRVStyleTemplate{}, 0);
        index = 0;
      }
      // Done on every load, as the default font may differ from the one at the time of saving.
      MakeDefaultTemplate(loaded.Styles.Items[size_t(index)], defaultFont);
      return loaded;
    }
    // What cannot be read here is kept, never written over unseen.
    loaded.KeepForeignFile = true;
  }
  else if (!folder.isEmpty())
  {
    // The newest old file there is read once; the first save then writes the new one.
    using enum TOldStylesFormat;
    // Newest first, and the first file that opens ends the search, even when it holds no whole
    // record; the result is then the built-in list.
    for (const auto& [name, format] : {std::pair{QStringLiteral("Styles3.dat"), Styles3},
                                       std::pair{QStringLiteral("Styles2.dat"), Styles2},
                                       std::pair{QStringLiteral("Styles.dat"), Styles}})
      if (const std::optional<QByteArray> old = ReadWholeFile(dir.filePath(name)))
      {
        loaded.Styles = UpgradeOldStyles(ReadOldStyles(*old, format, defaultFont), defaultFont);
        loaded.Changed = true;
        return loaded;
      }
  }
  // Reached when there is no file at all, and also when the current one could not be understood;
  // in that case KeepForeignFile is set and the next save copies the file before replacing it.
  loaded.Styles = UpgradeOldStyles(TOldStyles{}, defaultFont);
  loaded.Changed = true;
  return loaded;
}

void SaveStyleTemplates(const QString& folder, TLoadedStyles& styles)
{
  // Without a settings folder nothing is written into the current folder; the changes stay.
  if (!styles.Changed || folder.isEmpty())
    return;
  const QDir dir(folder);
  const QString fileName = dir.filePath(StylesFileName);
  // Copied only while no backup exists, so an earlier backup is not replaced. A failed copy throws
  // before anything is written.
  if (styles.KeepForeignFile && QFileInfo::exists(fileName) && !QFileInfo::exists(dir.filePath(StylesBackupName)))
  {
    if (!QFile::copy(fileName, dir.filePath(StylesBackupName)))
      throw Exception(QStringLiteral("%1: cannot be kept").arg(QDir::toNativeSeparators(fileName)));
  }
  WriteFile(fileName, StylesFileBytes(styles.Styles));
  // Both flags fall only after the write has succeeded; when it throws they stay set and a later
  // save tries again.
  styles.KeepForeignFile = false;
  styles.Changed = false;
}

// ---------------------------------------------------------------------------------------

QTextCharFormat TemplateTextFormat(QTextCharFormat format, const TRVStyleTemplate& templ)
{
  // Where a bit is tested below, a clear one leaves that property as the text had it. A set bit
  // also takes things away: a template that is not bold sets normal weight on bold text.
  const TRVSTFontInfo& f = templ.TextStyle;
  const TRVFontInfoProperties valid = templ.ValidTextProperties;
  if (valid & rvfiFontName)
    format.setFontFamilies(QStringList{f.FontName});
  if (valid & rvfiSize)
    format.setFontPointSize(f.Size);
  if (valid & rvfiBold)
    format.setFontWeight(f.Style & fsBold ? QFont::Bold : QFont::Normal);
  if (valid & rvfiItalic)
    format.setFontItalic(f.Style & fsItalic);
  if (valid & rvfiUnderline)
    format.setFontUnderline(f.Style & fsUnderline);
  if (valid & rvfiStrikeout)
    format.setFontStrikeOut(f.Style & fsStrikeOut);
  if (valid & rvfiVShift)
  {
    // No shift is a missing property rather than a stored 0, so the format equals that of text
    // never shifted.
    if (f.VShift == 0)
      format.clearProperty(QTextFormat::TextBaselineOffset);
    else
      format.setBaselineOffset(f.VShift);
  }
  if (valid & rvfiBackColor)
    SetBackColor(format, f.BackColor);
  if (valid & rvfiCharScale)
    format.setFontStretch(f.CharScale == 100 ? 0 : f.CharScale);
  if (valid & rvfiCharSpacing)
  {
    if (f.CharSpacing == 0)
      format.clearProperty(QTextFormat::FontLetterSpacing);
    else
    {
      // The spacing is in pixels; Qt's default type would take the number as per cent of the
      // normal spacing.
      format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      format.setFontLetterSpacing(f.CharSpacing);
    }
  }
  if (valid & rvfiUnderlineColor)
  {
    if (f.UnderlineColor == clNone)
      format.clearProperty(QTextFormat::TextUnderlineColor);
    else
      format.setUnderlineColor(ColorToQColor(f.UnderlineColor));
  }
  // Black text of a template follows the theme, so it stays readable on a dark page.
  if (templ.Name != DefaultStyleName)
    SetTextColor(format, f.Color == clBlack ? clWindowText : f.Color);
  return format;
}

QTextBlockFormat TemplateParaFormat(QTextBlockFormat format, const TRVStyleTemplate& templ)
{
  const TRVSTParaInfo& p = templ.ParaStyle;
  const TRVParaInfoProperties valid = templ.ValidParaProperties;
  if (valid & rvpiFirstIndent)
    format.setTextIndent(p.FirstIndent);
  if (valid & rvpiLeftIndent)
    format.setLeftMargin(p.LeftIndent);
  if (valid & rvpiRightIndent)
    format.setRightMargin(p.RightIndent);
  if (valid & rvpiSpaceBefore)
  {
    // The template's space replaces any the page added for raised text; the page adds it again.
    format.setTopMargin(p.SpaceBefore);
    format.clearProperty(rpRaisedTextTop);
    format.clearProperty(rpRaisedTextTopSet);
  }
  if (valid & rvpiSpaceAfter)
    format.setBottomMargin(p.SpaceAfter);
  if (valid & rvpiAlignment)
  {
    // The numbers 0 to 3 are left, right, centre and justified. ParaInfoOfFormat turns them back
    // and must keep the same order, or comparing looks goes wrong.
    static constexpr std::array<Qt::Alignment, 4> alignments{Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter,
                                                             Qt::AlignJustify};
    format.setAlignment(alignments[size_t(std::clamp(p.Alignment, 0, 3))]);
  }
  // Qt stores the value and its type together, so either bit sets both from the template.
  if (valid & (rvpiLineSpacing | rvpiLineSpacingType))
  {
    static constexpr std::array<QTextBlockFormat::LineHeightTypes, 4> types{
      QTextBlockFormat::ProportionalHeight, QTextBlockFormat::LineDistanceHeight, QTextBlockFormat::MinimumHeight,
      QTextBlockFormat::FixedHeight};
    const int type = std::clamp(p.LineSpacingType, 0, 3);
    // 100 per cent is ordinary line spacing; clearing both properties makes the paragraph equal to
    // one never given any.
    if (type == 0 && p.LineSpacing == 100)
    {
      format.clearProperty(QTextFormat::LineHeight);
      format.clearProperty(QTextFormat::LineHeightType);
    }
    else
      format.setLineHeight(p.LineSpacing, types[size_t(type)]);
  }
  if (valid & rvpiBackground_Color)
  {
    if (p.BackgroundColor == clNone)
      format.clearBackground();
    else
      format.setBackground(ColorToQColor(p.BackgroundColor));
  }
  return format;
}

// Without a selection, or with one across paragraphs, whole paragraphs get the text and paragraph
// formats and the mark. A selection inside one paragraph changes only the selected characters and
// leaves the paragraph's format alone.
void ApplyStyleTemplate(QTextCursor& cursor, const TRVStyleTemplate& templ)
{
  if (cursor.isNull())
    return;
  QTextDocument& document = *cursor.document();
  const int anchor = cursor.anchor();
  const int position = cursor.position();
  int from = cursor.selectionStart();
  int to = cursor.selectionEnd();
  const QTextBlock first = document.findBlock(from);
  const QTextBlock last = document.findBlock(to);
  const bool wholeParagraphs = from == to || first != last;
  if (wholeParagraphs)
  {
    from = first.position();
    // The length of a block counts its paragraph separator, which is left out: a block at 10 with
    // length 6 gives the range 10 to 15, its five characters.
    to = last.position() + last.length() - 1;
  }
  const auto textFormat = [&](const QTextCharFormat& format) {
    QTextCharFormat result = TemplateTextFormat(format, templ);
    result.setProperty(rpStyleTemplateId, templ.Id);
    return result;
  };
  cursor.beginEditBlock();
  // Gathered first: a new format splits the fragments walked.
  std::vector<std::pair<int, int>> pieces;
  std::vector<QTextCharFormat> formats;
  for (QTextBlock block = first; block.isValid() && block.position() <= to; block = block.next())
  {
    if (wholeParagraphs)
    {
      QTextBlockFormat para = TemplateParaFormat(block.blockFormat(), templ);
      para.setProperty(rpStyleTemplateId, templ.Id);
      QTextCursor(block).setBlockFormat(para);
      // The block's own character format is what an empty paragraph gives to text typed into it,
      // so it gets the template too.
      QTextCursor(block).setBlockCharFormat(textFormat(block.charFormat()));
    }
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      // Cuts the fragment to the range: a fragment from 20 to 30 with a selection from 25 to 40
      // gives 25 to 30. Images and custom objects are left out, as their formats describe the
      // object.
      const int start = std::max(from, fragment.position());
      const int end = std::min(to, fragment.position() + fragment.length());
      if (start >= end || fragment.charFormat().isImageFormat() ||
          fragment.charFormat().objectType() >= QTextFormat::UserObject)
        continue;
      pieces.emplace_back(start, end);
      formats.push_back(textFormat(fragment.charFormat()));
    }
  }
  SetPieceFormats(document, pieces, formats);
  cursor.endEditBlock();
  // Anchor first, then the position with KeepAnchor, which restores a selection made backwards as
  // well.
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
}

int StyleTemplateIdAt(const QTextCursor& cursor)
{
  // The mark of the text goes before the paragraph's, as part of a paragraph may have a template
  // of its own. A missing property reads as 0, so 0 means no template at all.
  const int text = cursor.charFormat().intProperty(rpStyleTemplateId);
  return text > 0 ? text : cursor.blockFormat().intProperty(rpStyleTemplateId);
}

namespace
{
// Whether the text and paragraph formats already have every property the template gives.
bool HasTemplateLook(const QTextCharFormat& text, const QTextBlockFormat& para, const TRVStyleTemplate& templ,
                     const QFont& defaultFont)
{
  // Black and the theme's text colour are one to a template (see TemplateTextFormat), and the
  // stored text keeps either as black.
  const auto look = [&](const QTextCharFormat& format) {
    TRVSTFontInfo info = FontInfoOfFormat(format, defaultFont);
    if (info.Color == clBlack)
      info.Color = clWindowText;
    return info;
  };
  // Lays the template over the formats and looks whether anything changed: if not, they had its
  // look already. Only what FontInfoOfFormat and ParaInfoOfFormat read takes part, with sizes and
  // margins rounded to whole numbers.
  return look(text) == look(TemplateTextFormat(text, templ)) &&
         ParaInfoOfFormat(para) == ParaInfoOfFormat(TemplateParaFormat(para, templ));
}
}  // namespace

// For text without a mark: the Id of the first template in the list whose look it has, or 0.
// Templates that would change nothing on empty formats are passed over, since every plain
// paragraph would match them.
int MatchingStyleTemplateId(const QTextCursor& cursor, const TRVStyleTemplateCollection& styles,
                            const QFont& defaultFont)
{
  if (cursor.isNull())
    return 0;
  const QTextCharFormat text = cursor.charFormat();
  const QTextBlockFormat para = cursor.blockFormat();
  for (const TRVStyleTemplate& templ : styles.Items)
    if (templ.Name != DefaultStyleName && HasTemplateLook(text, para, templ, defaultFont) &&
        !HasTemplateLook(QTextCharFormat(), QTextBlockFormat(), templ, defaultFont))
      return templ.Id;
  return 0;
}

// Brings a document in line with a changed template: templ is its new state, before the earlier
// one, or null to go by marks alone. False when nothing in the document belongs to it, and then no
// step to undo arises.
bool RestyleTemplateText(QTextDocument& document, const TRVStyleTemplate& templ, const TRVStyleTemplate* before,
                         const QFont& defaultFont)
{
  // Text without marks is the template's by its look only where the look tells it (see
  // MatchingStyleTemplateId), and then only whole paragraphs.
  const bool byLook = before && before->Name != DefaultStyleName &&
                      !HasTemplateLook(QTextCharFormat(), QTextBlockFormat(), *before, defaultFont);
  // True when neither the paragraph nor its text has a mark and all of its text has the earlier
  // look. Images are ignored, and a paragraph without text is never recognised, having nothing to
  // show the look.
  const auto looksLikeBefore = [&](const QTextBlock& block) {
    if (!byLook || block.blockFormat().intProperty(rpStyleTemplateId) > 0)
      return false;
    bool text = false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat())
        continue;
      if (format.intProperty(rpStyleTemplateId) > 0 ||
          !HasTemplateLook(format, block.blockFormat(), *before, defaultFont))
        return false;
      text = true;
    }
    return text;
  };
  std::vector<std::pair<int, int>> pieces;
  std::vector<QTextCharFormat> formats;
  // Everything is collected before the first change, so the earlier look is compared with formats
  // still untouched.
  std::vector<QTextBlock> blocks;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
  {
    const bool whole = looksLikeBefore(block);
    if (whole || block.blockFormat().intProperty(rpStyleTemplateId) == templ.Id)
      blocks.push_back(block);
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      // Marked text is found piece by piece, whatever its paragraph's mark says; in a paragraph
      // recognised by its look all text is taken.
      if ((!whole && fragment.charFormat().intProperty(rpStyleTemplateId) != templ.Id) ||
          fragment.charFormat().isImageFormat())
        continue;
      pieces.emplace_back(fragment.position(), fragment.position() + fragment.length());
      QTextCharFormat format = TemplateTextFormat(fragment.charFormat(), templ);
      format.setProperty(rpStyleTemplateId, templ.Id);
      formats.push_back(format);
    }
  }
  if (blocks.empty() && pieces.empty())
    return false;
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (const QTextBlock& block : blocks)
  {
    QTextBlockFormat para = TemplateParaFormat(block.blockFormat(), templ);
    // Paragraphs recognised by look get the mark here, so the next change finds them without
    // comparing.
    para.setProperty(rpStyleTemplateId, templ.Id);
    QTextCursor(block).setBlockFormat(para);
  }
  SetPieceFormats(document, pieces, formats);
  cursor.endEditBlock();
  return true;
}

// What the format sets, filled up from the default font. Scale, letter spacing and underline
// colour are not read and stay at their initial values.
TRVSTFontInfo FontInfoOfFormat(const QTextCharFormat& format, const QFont& defaultFont)
{
  TRVSTFontInfo info = FontInfoOfFont(format.font().resolve(defaultFont));
  // A size set in the format goes before the font's, rounded to whole points: 10.5 gives 11.
  if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
    info.Size = qRound(format.fontPointSize());
  info.Color = TextColorOf(format);
  info.BackColor = BackColorOf(format);
  info.VShift = qRound(format.baselineOffset());
  return info;
}

TRVSTParaInfo ParaInfoOfFormat(const QTextBlockFormat& format)
{
  TRVSTParaInfo info;
  info.FirstIndent = qRound(format.textIndent());
  info.LeftIndent = qRound(format.leftMargin());
  info.RightIndent = qRound(format.rightMargin());
  // Not the plain top margin, as that may include space the page added for raised text.
  info.SpaceBefore = qRound(UserTopMargin(format));
  info.SpaceAfter = qRound(format.bottomMargin());
  const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
  info.Alignment = align & Qt::AlignHCenter ? 2 : align & Qt::AlignRight ? 1 : align & Qt::AlignJustify ? 3 : 0;
  // The room a page gives raised text is no spacing of the paragraph's own.
  if (format.hasProperty(QTextFormat::LineHeight) && !format.boolProperty(rpRaisedTextRoom))
  {
    info.LineSpacing = qRound(format.lineHeight());
    // The reverse of the types table in TemplateParaFormat; proportional height and any kind not
    // listed read as 0.
    switch (format.lineHeightType())
    {
    case QTextBlockFormat::LineDistanceHeight: info.LineSpacingType = 1; break;
    case QTextBlockFormat::MinimumHeight: info.LineSpacingType = 2; break;
    case QTextBlockFormat::FixedHeight: info.LineSpacingType = 3; break;
    default: info.LineSpacingType = 0; break;
    }
  }
  // The brush style has to be asked first: an unset brush still has a colour, black, and the
  // paragraph would seem to have a black background.
  info.BackgroundColor = format.background().style() == Qt::NoBrush ? clNone : QColorToColor(format.background().color());
  return info;
}
