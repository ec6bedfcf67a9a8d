/*
 * Writes a text document as RTF and reads RTF back into one. TWriter walks blocks and their
 * fragments and collects the fonts and colours they use, so the body is made first and the tables
 * are put before it. TReader goes through the bytes once with a stack of group states: characters
 * gather in a buffer that is inserted, in the format of the current state, before a control word
 * or brace can change that state. Links travel as HYPERLINK fields and pictures as hex-coded PNG,
 * while lists come back as plain paragraphs with their marks as text.
 */
#include "richtext/RTFCodec.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>
#include <climits>
#include <map>
#include <utility>
#include <vector>

#include "foundation/text/HexDigits.h"
#include "richtext/RichDocument.h"

namespace
{
// 1440 twips an inch, 96 pixels an inch.
constexpr double TwipsPerPixel = 15.0;
// The reader names the pictures it adds to the document "rtfpict:1", "rtfpict:2" and so on, in the
// order they are inserted.
const QString PictureScheme = QStringLiteral("rtfpict:");

// The upper half of code page 1252 where it differs from Latin-1.
constexpr char16_t Cp1252High[32] = {
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The character a control word stands for; 0 for other words.
char16_t NamedCharacter(const QByteArray& Word)
{
  // "cell" gives a tab, and Apply ends a paragraph at "row", so a table reads as lines of
  // tab-separated text.
  static const std::pair<const char*, char16_t> Names[] = {
    {"line", QChar::LineSeparator}, {"tab", u'\t'},        {"cell", u'\t'},          {"emdash", 0x2014},
    {"endash", 0x2013},             {"bullet", 0x2022},    {"lquote", 0x2018},       {"rquote", 0x2019},
    {"ldblquote", 0x201C},          {"rdblquote", 0x201D}, {"emspace", 0x2003},      {"enspace", 0x2002},
  };
  for (const auto& [Name, Character] : Names)
    if (Word == Name)
      return Character;
  return 0;
}

QChar FromCp1252(uint8_t Byte)
{
  // Only 0x80 to 0x9F go through the table: 0x85 takes entry 5. Other bytes equal their Unicode
  // code, such as 0xE9 for U+00E9.
  return Byte >= 0x80 && Byte < 0xA0 ? QChar(Cp1252High[Byte - 0x80]) : QChar(Byte);
}

// ---------------------------------------------------------------------------------------------
// Writer

// Text in RTF: the characters RTF gives a meaning escaped, anything beyond ASCII as "\u" and its
// code. A field's target is written the way the tab's link finder reads it: the code unsigned,
// with a blank before its "?" stand-in.
void AppendText(QByteArray& Out, QStringView Text, bool FieldTarget = false)
{
  for (const QChar C : Text)
  {
    const char16_t U = C.unicode();
    if (U == u'\\' || U == u'{' || U == u'}')
    {
      Out += '\\';
      Out += char(U);
    }
    else if (U == u'\t')
      Out += "\\tab ";
    else if (U == QChar::LineSeparator)
      Out += "\\line ";
    else if (U == QChar::Nbsp)
      Out += "\\~";
    else if (U >= 0x20 && U < 0x80)
      Out += char(U);
    else if (U < 0x20 || U == QChar::ObjectReplacementCharacter)
      continue;
    else if (FieldTarget)
      Out += "\\u" + QByteArray::number(uint(U)) + " ?";
    else
      Out += "\\u" + QByteArray::number(int(int16_t(U))) + '?';
  }
}

// Serves one call of Write: the body fills FFonts and FColors, and a position in these lists is
// the number already written into the text, so entries may only be added at the end. The document
// is held by reference and has to outlive the writer.
class TWriter
{
public:
  explicit TWriter(const QTextDocument& Document) : FDocument(Document)
  {
    FDefaultFamily = WrittenFamily(Document.defaultFont().family());
    // A font set in pixels has no point size (pointSizeF() is -1); 10 points stand in for it.
    FDefaultSize = Document.defaultFont().pointSizeF() > 0 ? Document.defaultFont().pointSizeF() : 10.0;
  }

  QByteArray Write()
  {
    // The body comes first because writing it is what numbers the fonts and colours; made earlier,
    // the tables would be empty.
    QByteArray Body;
    for (QTextBlock Block = FDocument.begin(); Block.isValid(); Block = Block.next())
      WriteBlock(Body, Block);
    QByteArray Out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    if (FFonts.isEmpty())
      FFonts << FDefaultFamily;
    for (int I = 0; I < FFonts.size(); ++I)
    {
      Out += "{\\f" + QByteArray::number(I) + "\\fnil ";
      AppendText(Out, FFonts[I]);
      Out += ";}";
    }
    // The lone ";" is the empty entry 0. The first colour used therefore has number 1: red is
    // written "\red255\green0\blue0;" and runs refer to it as "\cf1".
    Out += "}\n{\\colortbl ;";
    for (const QRgb Color : FColors)
      Out += "\\red" + QByteArray::number(qRed(Color)) + "\\green" + QByteArray::number(qGreen(Color)) + "\\blue" +
             QByteArray::number(qBlue(Color)) + ';';
    Out += "}\n";
    return Out + Body + "}";
  }

private:
  int FontIndex(const QString& Family)
  {
    int Index = FFonts.indexOf(Family);
    if (Index < 0)
    {
      Index = int(FFonts.size());
      FFonts << Family;
    }
    return Index;
  }
  // Colour table entries count from 1; 0 is the default colour.
  int ColorIndex(const QColor& Color)
  {
    // The table has no alpha, so colours that differ only in it share an entry.
    const QRgb Rgb = Color.rgb() & RGB_MASK;
    int Index = int(FColors.indexOf(Rgb));
    if (Index < 0)
    {
      Index = int(FColors.size());
      FColors << Rgb;
    }
    return Index + 1;
  }

  static QString FamilyOf(const QTextCharFormat& Format)
  {
    // The list of families goes before the single family name; an empty first entry falls through
    // to that name. An empty result makes CharWords take the default family.
    if (Format.hasProperty(QTextFormat::FontFamilies))
    {
      const QStringList Families = Format.property(QTextFormat::FontFamilies).toStringList();
      if (!Families.isEmpty() && !Families.first().isEmpty())
        return Families.first();
    }
    if (Format.hasProperty(QTextFormat::FontFamily))
      return Format.property(QTextFormat::FontFamily).toString();
    return QString();
  }

  // A family as a reader of the font table gets it back: a name ends at ";" and is trimmed,
  // and the text drops control characters. Written otherwise, a name could read back empty, as
  // no family, which the next writing gives the default's number: two runs a document kept
  // apart would then be written alike, and only the writing after that would merge them.
  static QString WrittenFamily(const QString& Family)
  {
    QString Written = Family;
    Written.removeIf([](QChar C) { return C.unicode() < 0x20 || C == u';' || C == QChar::ObjectReplacementCharacter; });
    return Written.trimmed();
  }

  // "\plain " and the words of the format, ending where its text may begin after a blank.
  QByteArray CharWords(const QTextCharFormat& Format)
  {
    const QString Family = WrittenFamily(FamilyOf(Format));
    const double Size = Format.fontPointSize() > 0 ? Format.fontPointSize() : FDefaultSize;
    // "\plain" drops whatever the run before had set, so each run states its whole format, default
    // font and size included. RTF counts sizes in half points: 12 points give "\fs24", 10.5 give
    // "\fs21".
    QByteArray Words = "\\plain \\f" + QByteArray::number(FontIndex(Family.isEmpty() ? FDefaultFamily : Family)) +
                       "\\fs" + QByteArray::number(qRound(Size * 2));
    // RTF knows only bold or not: a weight such as DemiBold is written as "\b" and reads back as
    // Bold.
    if (Format.fontWeight() > QFont::Normal)
      Words += "\\b";
    if (Format.fontItalic())
      Words += "\\i";
    if (Format.fontUnderline())
      Words += "\\ul";
    if (Format.fontStrikeOut())
      Words += "\\strike";
    if (Format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
      Words += "\\super";
    else if (Format.verticalAlignment() == QTextCharFormat::AlignSubScript)
      Words += "\\sub";
    if (Format.hasProperty(QTextFormat::ForegroundBrush) && Format.foreground().style() != Qt::NoBrush)
      Words += "\\cf" + QByteArray::number(ColorIndex(Format.foreground().color()));
    // A fully transparent background has to be left out, since without alpha it would come back as
    // a solid colour.
    if (Format.hasProperty(QTextFormat::BackgroundBrush) && Format.background().style() != Qt::NoBrush &&
        Format.background().color().alpha() > 0)
      Words += "\\highlight" + QByteArray::number(ColorIndex(Format.background().color()));
    return Words;
  }

  static QByteArray ParagraphWords(const QTextBlock& Block)
  {
    const QTextBlockFormat Format = Block.blockFormat();
    // "\pard" resets the layout of the paragraph before, so only values that differ from the
    // defaults need a word.
    QByteArray Words = "\\pard";
    const Qt::Alignment Align = Format.alignment() & Qt::AlignHorizontal_Mask;
    if (Align & Qt::AlignHCenter)
      Words += "\\qc";
    else if (Align & Qt::AlignJustify)
      Words += "\\qj";
    else if (Align & Qt::AlignRight)
      Words += "\\qr";
    // 40 pixels give 600 twips. The first-line indent may also be negative, a hanging indent: -20
    // pixels give "\fi-300".
    const auto Twips = [](double Pixels) { return QByteArray::number(qRound(Pixels * TwipsPerPixel)); };
    if (Format.leftMargin() > 0)
      Words += "\\li" + Twips(Format.leftMargin());
    if (Format.rightMargin() > 0)
      Words += "\\ri" + Twips(Format.rightMargin());
    if (Format.textIndent() != 0)
      Words += "\\fi" + Twips(Format.textIndent());
    if (Format.topMargin() > 0)
      Words += "\\sb" + Twips(Format.topMargin());
    if (Format.bottomMargin() > 0)
      Words += "\\sa" + Twips(Format.bottomMargin());
    return Words;
  }

  void WriteBlock(QByteArray& Out, const QTextBlock& Block)
  {
    Out += ParagraphWords(Block);
    // A list item keeps its mark as text.
    if (const QTextList* List = Block.textList())
    {
      Out += CharWords(Block.charFormat()) + ' ';
      const QTextListFormat::Style Style = List->format().style();
      // itemNumber counts from 0, so the first item gets "1."; every other list style gets the
      // bullet U+2022, code 8226.
      if (Style == QTextListFormat::ListDecimal)
        Out += QByteArray::number(List->itemNumber(Block) + 1) + ".\\tab ";
      else
        Out += "\\u8226?\\tab ";
    }
    // The target of the field now open, empty when none is. Neighbouring runs with the same target
    // share one field, so a link with a bold word in it stays one link.
    QString Href;
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextFragment Fragment = It.fragment();
      const QTextCharFormat Format = Fragment.charFormat();
      // A picture counts as having no target: it closes an open field, and linked text after it
      // opens a new one.
      const QString FragmentHref = Format.isAnchor() && !Format.isImageFormat() ? Format.anchorHref() : QString();
      if (FragmentHref != Href)
      {
        if (!Href.isEmpty())
          Out += "}}";
        Href = FragmentHref;
        if (!Href.isEmpty())
        {
          // The field instruction quotes its target, a backslash in it doubled.
          QString Target = Href;
          // The backslash is doubled here for the field's quoting, and AppendText then escapes
          // both, so one in the target stands as four in the RTF. The reader undoes this in two
          // steps, ControlSymbol to two and LinkTarget to one.
          Target.replace(u'"', QStringLiteral("%22")).replace(u'\\', QStringLiteral("\\\\"));
          Out += "{\\field{\\*\\fldinst HYPERLINK \"";
          AppendText(Out, Target, true);
          Out += "\"}{\\fldrslt ";
        }
      }
      if (Format.isImageFormat())
      {
        // Equal pictures standing side by side form one fragment with one character each, so the
        // picture is written once for each character.
        for (int I = 0; I < Fragment.length(); ++I)
          WritePicture(Out, Format.toImageFormat());
        continue;
      }
      Out += CharWords(Format) + ' ';
      AppendText(Out, Fragment.text());
    }
    // A field still open ends before "\par", so its two groups (field and result) are closed
    // within the paragraph.
    if (!Href.isEmpty())
      Out += "}}";
    Out += "\\par\n";
  }

  void WritePicture(QByteArray& Out, const QTextImageFormat& Format)
  {
    // A picture whose name leads to no image in the document is left out, and the text around it
    // goes on.
    const QImage Picture = FDocument.resource(QTextDocument::ImageResource, QUrl(Format.name())).value<QImage>();
    if (Picture.isNull())
      return;
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    if (!Picture.save(&Buffer, "PNG"))
      return;
    // "\picw" is the picture's own width, "\picwgoal" the width it is shown at, in twips: 200
    // pixels shown at 100 give "\picw200" and "\picwgoal1500". The line break that ends these
    // words is needed, as the hex digits after it would otherwise be read as part of the last
    // number.
    const double Width = Format.width() > 0 ? Format.width() : Picture.width();
    const double Height = Format.height() > 0 ? Format.height() : Picture.height();
    Out += "{\\pict\\pngblip\\picw" + QByteArray::number(Picture.width()) + "\\pich" +
           QByteArray::number(Picture.height()) + "\\picwgoal" + QByteArray::number(qRound(Width * TwipsPerPixel)) +
           "\\pichgoal" + QByteArray::number(qRound(Height * TwipsPerPixel)) + '\n';
    const QByteArray Hex = Png.toHex();
    // Lines of 128 digits hold 64 bytes each; Run passes over the line breaks between them.
    for (qsizetype I = 0; I < Hex.size(); I += 128)
      Out += Hex.mid(I, 128) + '\n';
    Out += '}';
  }

  const QTextDocument& FDocument;
  QString FDefaultFamily;
  double FDefaultSize;
  QStringList FFonts;
  QList<QRgb> FColors;
};

// ---------------------------------------------------------------------------------------------
// Reader

class TReader
{
public:
  // Both arguments are held by reference and have to outlive the reader. The cursor starts at the
  // beginning of the document, which RTFToDocument has emptied.
  TReader(const QByteArray& RTF, QTextDocument& Document) : FRTF(RTF), FDocument(Document), FCursor(&Document) {}

  void Run()
  {
    // Starts at the first brace, passing over white space before it. RTFToDocument has made sure
    // that there is one.
    FPosition = FRTF.indexOf('{');
    while (FPosition < FRTF.size())
    {
      const char C = FRTF[FPosition++];
      if (C == '{')
        OpenGroup();
      else if (C == '}')
      {
        if (!CloseGroup())
          break;  // the document's own group ends here
      }
      else if (C == '\\')
        ControlWord();
      else if (C == '\r' || C == '\n')
        continue;
      else if (C == '\t')
        Character(u'\t');
      else
        Byte(uint8_t(C));
    }
    // Text is still waiting here only when the input ended inside a group. After a complete
    // document the last CloseGroup has flushed it, so CharFormat is not asked with an empty stack.
    Flush();
    // Paragraph formats the others at their "\par"; a last paragraph without one gets its format
    // here.
    FCursor.setBlockFormat(BlockFormat());
    // The last paragraph mark ends the last paragraph; it starts no empty one after it.
    if (FParagraphs > 0 && FCursor.block().length() == 1)
      FCursor.deletePreviousChar();
  }

private:
  enum TDestination
  {
    dText,
    dSkip,
    dFontTable,
    dColorTable,
    dFieldInstruction,
    dPicture,
  };
  // What a group can change. "{" pushes a copy and "}" drops it, which is how a group's settings
  // end with the group.
  struct TState
  {
    TDestination Destination = dText;
    int UnicodeSkip = 1;
    // Characters
    int Font = -1;
    // 0 means no size was given; CharFormat then sets none.
    int HalfPoints = 0;
    bool Bold = false, Italic = false, Underline = false, Strike = false, Hidden = false;
    QTextCharFormat::VerticalAlignment VAlign = QTextCharFormat::AlignNormal;
    int Color = -1, Back = -1;  // colour table entries; -1 none
    QString Href;  // within a link field's result
    // Paragraphs
    Qt::Alignment Align = Qt::AlignLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0;  // twips

    // Href is left alone on purpose: the writer starts each run with "\plain", also inside a
    // field's result, and resetting it would lose the link.
    void PlainCharacters()
    {
      Font = -1;
      HalfPoints = 0;
      Bold = Italic = Underline = Strike = Hidden = false;
      VAlign = QTextCharFormat::AlignNormal;
      Color = Back = -1;
    }
    void PlainParagraph()
    {
      Align = Qt::AlignLeft;
      Left = Right = First = Before = After = 0;
    }
  };

  // Needs an open group; the callers return first when the stack is empty.
  TState& State() { return FStack.back(); }

  void OpenGroup()
  {
    Flush();
    FSkip = 0;
    // Groups nested deeper than any writer nests them only count, in the state they are in.
    if (FStack.size() >= MaxDepth)
      ++FDeeper;
    else
      FStack.push_back(FStack.empty() ? TState() : FStack.back());
  }

  // False when the outermost group closed.
  bool CloseGroup()
  {
    Flush();
    FSkip = 0;
    // Groups beyond MaxDepth were only counted, so their closing braces are counted back before
    // the stack is popped again.
    if (FDeeper > 0)
    {
      --FDeeper;
      return true;
    }
    if (FStack.empty())
      return false;
    const TState Closed = FStack.back();
    // Run still needs the outermost group's paragraph layout after the stack is empty.
    if (FStack.size() == 1)
      FLast = Closed;
    FStack.pop_back();
    const TDestination Outer = FStack.empty() ? dText : FStack.back().Destination;
    // Only the group that set the destination completes it. In "{\*\fldinst {HYPERLINK ...}}" the
    // inner group inherited it, so its end does nothing. The target goes to the enclosing field
    // group, from which the later result group copies it, and it ends with the field.
    if (Closed.Destination == dFieldInstruction && Outer != dFieldInstruction && !FStack.empty())
      FStack.back().Href = LinkTarget(FFieldInstruction);
    else if (Closed.Destination == dPicture && Outer != dPicture)
      InsertPicture(Closed);
    return !FStack.empty();
  }

  void ControlWord()
  {
    if (FPosition >= FRTF.size())
      return;
    const char C = FRTF[FPosition];
    if (!isalpha(uchar(C)))
    {
      ++FPosition;
      ControlSymbol(C);
      return;
    }
    const qsizetype Start = FPosition;
    while (FPosition < FRTF.size() && isalpha(uchar(FRTF[FPosition])) && FPosition - Start < 32)
      ++FPosition;
    const QByteArray Word = FRTF.mid(Start, FPosition - Start);
    bool HasParam = false;
    qint64 Param = 0;
    // A minus sign and digits, 11 characters at most. A "-" without digits is no parameter: the
    // position goes back and it is read as text. The value is clamped to the range of int before
    // Apply gets it.
    const qsizetype ParamStart = FPosition;
    if (FPosition < FRTF.size() && FRTF[FPosition] == '-')
      ++FPosition;
    while (FPosition < FRTF.size() && isdigit(uchar(FRTF[FPosition])) && FPosition - ParamStart < 11)
      ++FPosition;
    if (FPosition > ParamStart)
      Param = FRTF.mid(ParamStart, FPosition - ParamStart).toLongLong(&HasParam);
    if (!HasParam)
      FPosition = ParamStart;
    bool Spaced = false;
    if (FPosition < FRTF.size() && FRTF[FPosition] == ' ')
    {
      ++FPosition;
      Spaced = true;
    }
    if (FStack.empty())
      return;
    // The text so far has to be inserted in the old format before this word can change it.
    Flush();
    const bool Ignorable = FIgnorable;
    FIgnorable = false;
    if (FSkip > 0 && Word != "bin")
    {
      --FSkip;  // a control word stands for one character of a Unicode stand-in
      return;
    }
    Apply(Word, HasParam, int(qBound<qint64>(qint64(INT_MIN), Param, qint64(INT_MAX))), Spaced, Ignorable);
  }

  void ControlSymbol(char C)
  {
    switch (C)
    {
      case '\\':
      case '{':
      case '}':
        Byte(uint8_t(C));
        break;
      case '~':
        Character(QChar::Nbsp);
        break;
      case '_':
        Character(u'-');
        break;
      case '\'':
      {
        // mid() returns fewer than two characters at the end of the input, and the position moves
        // only by what was there. Two characters that are no hex number are used up without giving
        // a character.
        const QByteArray Hex = FRTF.mid(FPosition, 2);
        FPosition += Hex.size();
        bool Ok = false;
        const uint Value = Hex.toUInt(&Ok, 16);
        if (Ok)
          Byte(uint8_t(Value));
        break;
      }
      case '*':
        FIgnorable = true;
        break;
      case '\r':
      case '\n':
        if (!FStack.empty())
          Paragraph();
        break;
      default:
        break;  // "\-" optional hyphen, "\:" index entries, "\|" formulas
    }
  }

  void Apply(const QByteArray& Word, bool HasParam, int Param, bool Spaced, bool Ignorable)
  {
    TState& S = State();
    // "\b" and "\b1" switch on, "\b0" switches off.
    const bool On = !HasParam || Param != 0;
    // A destination marked "\*" is skipped, except the field instruction and "shppict", whose
    // picture is read. "nonshppict" is in the list below, so a picture stored in both forms does
    // not come in twice.
    if (Ignorable && Word != "fldinst" && Word != "shppict")
    {
      S.Destination = dSkip;
      return;
    }
    static const QList<QByteArray> Skipped = {
      "info",      "stylesheet", "header",     "headerl",   "headerr",   "headerf",    "footer",     "footerl",
      "footerr",   "footerf",    "footnote",   "annotation", "pntxta",   "pntxtb",     "listtable", "listoverridetable",
      "revtbl",    "rsidtbl",    "generator",  "xmlnstbl",  "themedata", "colorschememapping", "latentstyles",
      "datastore", "nonshppict", "object",     "comment",   "private",   "filetbl",    "pgdsctbl",  "userprops",
      "ftnsep",    "ftnsepc",    "aftnsep",    "aftnsepc",  "template",  "mmathPr",    "defchp",    "defpap"};
    if (Skipped.contains(Word))
    {
      // Character drops the text of a skipped group, and groups opened inside it start with the
      // same destination.
      S.Destination = dSkip;
      return;
    }
    if (Word == "u")
    {
      Character(QChar(char16_t(Param)));
      // A field's target may hold a code without stand-in: only a blank announces one there.
      FSkip = S.Destination == dFieldInstruction && !Spaced ? 0 : S.UnicodeSkip;
    }
    else if (Word == "uc")
      S.UnicodeSkip = qBound(0, Param, 10);
    else if (Word == "par")
      Paragraph();
    else if (Word == "row")
      Paragraph();
    else if (const char16_t Named = NamedCharacter(Word))
      Character(QChar(Named));
    else if (Word == "pard")
      S.PlainParagraph();
    else if (Word == "plain")
      S.PlainCharacters();
    else if (Word == "b")
      S.Bold = On;
    else if (Word == "i")
      S.Italic = On;
    else if (Word == "ulnone")
      S.Underline = false;
    else if (Word.startsWith("ul") && Word != "ulc")
      S.Underline = On;
    else if (Word == "strike" || Word == "striked")
      S.Strike = On;
    else if (Word == "v")
      S.Hidden = On;
    else if (Word == "super")
      S.VAlign = QTextCharFormat::AlignSuperScript;
    else if (Word == "sub")
      S.VAlign = QTextCharFormat::AlignSubScript;
    else if (Word == "nosupersub")
      S.VAlign = QTextCharFormat::AlignNormal;
    else if (Word == "f")
    {
      // In the font table "\f" numbers the entry whose name follows; elsewhere it selects a font
      // for the text.
      if (S.Destination == dFontTable)
        FFontNumber = Param;
      else
        S.Font = Param;
    }
    else if (Word == "fs")
      S.HalfPoints = qBound(0, Param, 3276);
    else if (Word == "cf")
      S.Color = Param;
    else if (Word == "highlight" || Word == "cb" || Word == "chcbpat")
      S.Back = Param;
    else if (Word == "ql")
      S.Align = Qt::AlignLeft;
    else if (Word == "qc")
      S.Align = Qt::AlignHCenter;
    else if (Word == "qr")
      S.Align = Qt::AlignRight;
    else if (Word == "qj")
      S.Align = Qt::AlignJustify;
    else if (Word == "li")
      S.Left = Param;
    else if (Word == "ri")
      S.Right = Param;
    else if (Word == "fi")
      S.First = Param;
    else if (Word == "sb")
      S.Before = Param;
    else if (Word == "sa")
      S.After = Param;
    else if (Word == "fonttbl")
      S.Destination = dFontTable;
    else if (Word == "colortbl")
    {
      S.Destination = dColorTable;
      FColors.clear();
      // -1 marks a part that was not given, which tells an empty entry from black.
      FRed = FGreen = FBlue = -1;
    }
    else if (Word == "red" && S.Destination == dColorTable)
      FRed = qBound(0, Param, 255);
    else if (Word == "green" && S.Destination == dColorTable)
      FGreen = qBound(0, Param, 255);
    else if (Word == "blue" && S.Destination == dColorTable)
      FBlue = qBound(0, Param, 255);
    else if (Word == "field")
      S.Href.clear();
    else if (Word == "fldinst")
    {
      S.Destination = dFieldInstruction;
      FFieldInstruction.clear();
    }
    else if (Word == "fldrslt")
      S.Destination = S.Destination == dSkip ? dSkip : dText;
    else if (Word == "pict")
    {
      S.Destination = dPicture;
      // Starts afresh, so that no bytes, sizes or scales of the picture before carry over.
      FPicture = TPicture();
    }
    else if (S.Destination == dPicture)
      PictureWord(Word, Param);
    else if (Word == "bin" && HasParam)
      FPosition = qMin(FRTF.size(), FPosition + qMax(0, Param));  // binary data outside a picture
  }

  void PictureWord(const QByteArray& Word, int Param)
  {
    // A picture is read only once one of these two words has named its kind; metafiles and bitmaps
    // of the kinds below are passed over.
    if (Word == "pngblip" || Word == "jpegblip")
      FPicture.Readable = true;
    else if (Word == "emfblip" || Word == "wmetafile" || Word == "macpict" || Word == "dibitmap" || Word == "wbitmap" ||
             Word == "pmmetafile")
      FPicture.Readable = false;
    else if (Word == "picwgoal")
      FPicture.WidthGoal = Param;
    else if (Word == "pichgoal")
      FPicture.HeightGoal = Param;
    else if (Word == "picscalex")
      FPicture.ScaleX = Param;
    else if (Word == "picscaley")
      FPicture.ScaleY = Param;
    else if (Word == "bin")
    {
      // A negative count becomes 0, and one beyond the input ends with it. The position moves on
      // even when the bytes are too many to keep, since raw data read as RTF would open and close
      // groups at random.
      const qsizetype Count = qBound<qsizetype>(0, qsizetype(Param), FRTF.size() - FPosition);
      if (FPicture.Data.size() + Count <= TRichDocument::MaxPictureBytes)
        FPicture.Data += FRTF.mid(FPosition, Count);
      else
        FPicture.Readable = false;
      FPosition += Count;
    }
  }

  void Byte(uint8_t Value) { Character(FromCp1252(Value)); }

  void Character(QChar C)
  {
    if (FStack.empty())
      return;
    if (FSkip > 0)
    {
      --FSkip;
      return;
    }
    TState& S = State();
    switch (S.Destination)
    {
      case dText:
        // Hidden text is dropped and does not reach the document.
        if (!S.Hidden)
          FPending += C;
        break;
      case dSkip:
        break;
      case dFontTable:
        // A ";" ends an entry: "\f2 Arial;" stores "Arial" under 2. A number given twice keeps the
        // later name.
        if (C == u';')
        {
          FFonts[FFontNumber] = FFontName.trimmed();
          FFontName.clear();
        }
        else
          FFontName += C;
        break;
      case dColorTable:
        if (C == u';')
        {
          // "\red255;" gives red with the missing parts as 0; a lone ";" gives an invalid colour,
          // which CharFormat treats as none.
          FColors.push_back(FRed < 0 && FGreen < 0 && FBlue < 0 ? QColor()
                                                                : QColor(qMax(FRed, 0), qMax(FGreen, 0), qMax(FBlue, 0)));
          FRed = FGreen = FBlue = -1;
        }
        break;
      case dFieldInstruction:
        FFieldInstruction += C;
        break;
      case dPicture:
        // Two digits make a byte: "8" waits in HalfByte, and "9" completes 0x89. Characters that
        // are no hex digits, such as blanks, are ignored. At the size limit the picture is given
        // up rather than cut short.
        if (const int Nibble = HexDigitValue(C.unicode()); Nibble >= 0)
        {
          if (FPicture.HalfByte < 0)
            FPicture.HalfByte = Nibble;
          else
          {
            if (FPicture.Data.size() < TRichDocument::MaxPictureBytes)
              FPicture.Data += char(FPicture.HalfByte << 4 | Nibble);
            else
              FPicture.Readable = false;
            FPicture.HalfByte = -1;
          }
        }
        break;
    }
  }

  QTextCharFormat CharFormat() const
  {
    const TState& S = FStack.back();
    QTextCharFormat Format;
    // A number missing from the font table, or one with an empty name, sets no family, so the
    // document's default font applies.
    if (const auto Font = FFonts.find(S.Font); Font != FFonts.end() && !Font->second.isEmpty())
      Format.setFontFamilies(QStringList{Font->second});
    if (S.HalfPoints > 0)
      Format.setFontPointSize(S.HalfPoints / 2.0);
    if (S.Bold)
      Format.setFontWeight(QFont::Bold);
    if (S.Italic)
      Format.setFontItalic(true);
    if (S.Underline)
      Format.setFontUnderline(true);
    if (S.Strike)
      Format.setFontStrikeOut(true);
    if (S.VAlign != QTextCharFormat::AlignNormal)
      Format.setVerticalAlignment(S.VAlign);
    // Entry 0 is normally the empty one, so "\cf0" leaves the colour unset, and so does a number
    // outside the table. A link then takes lsLink below, whereas a valid colour makes it
    // lsOwnColor.
    const QColor Color = ColorAt(S.Color);
    if (Color.isValid())
      Format.setForeground(Color);
    if (const QColor Back = ColorAt(S.Back); Back.isValid())
      Format.setBackground(Back);
    if (!S.Href.isEmpty())
    {
      Format.setAnchor(true);
      Format.setAnchorHref(S.Href);
      Format.setProperty(rpLinkStyle, Color.isValid() ? lsOwnColor : lsLink);
    }
    return Format;
  }

  QColor ColorAt(int Index) const
  {
    return Index >= 0 && Index < int(FColors.size()) ? FColors[size_t(Index)] : QColor();
  }

  QTextBlockFormat BlockFormat() const
  {
    // After the outermost group has closed, its saved state stands in for the empty stack.
    const TState& S = FStack.empty() ? FLast : FStack.back();
    QTextBlockFormat Format;
    if (S.Align != Qt::AlignLeft)
      Format.setAlignment(S.Align);
    // 600 twips give 40 pixels. Negative margins and spacings are ignored; only the first-line
    // indent may be negative.
    if (S.Left > 0)
      Format.setLeftMargin(S.Left / TwipsPerPixel);
    if (S.Right > 0)
      Format.setRightMargin(S.Right / TwipsPerPixel);
    if (S.First != 0)
      Format.setTextIndent(S.First / TwipsPerPixel);
    if (S.Before > 0)
      Format.setTopMargin(S.Before / TwipsPerPixel);
    if (S.After > 0)
      Format.setBottomMargin(S.After / TwipsPerPixel);
    return Format;
  }

  void Flush()
  {
    if (FPending.isEmpty())
      return;
    FCursor.insertText(FPending, CharFormat());
    FPending.clear();
  }

  void Paragraph()
  {
    // A paragraph mark inside a table, field instruction, picture or skipped group makes no
    // paragraph.
    if (State().Destination != dText)
      return;
    Flush();
    // RTF may set a paragraph's layout anywhere before its "\par", so the block takes its format
    // when it ends. The new block starts with the same one, as the layout holds until "\pard".
    FCursor.setBlockFormat(BlockFormat());
    FCursor.insertBlock(BlockFormat(), CharFormat());
    ++FParagraphs;
  }

  // The target of a HYPERLINK instruction: its quoted argument (a doubled backslash in it one),
  // or its first word; "\l" names a place in the document.
  static QString LinkTarget(const QString& Instruction)
  {
    QStringView Rest = QStringView(Instruction).trimmed();
    // Other kinds of field give no target, and their result comes in as ordinary text.
    if (!Rest.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
      return QString();
    Rest = Rest.mid(9).trimmed();
    bool Local = false;
    // With "\l" the target is a place in the document: HYPERLINK \l "Top" gives "#Top".
    if (Rest.startsWith(QLatin1String("\\l")))
    {
      Local = true;
      Rest = Rest.mid(2).trimmed();
    }
    QString Target;
    if (Rest.startsWith(u'"'))
    {
      for (qsizetype I = 1; I < Rest.size(); ++I)
      {
        const QChar C = Rest[I];
        if (C == u'"')
          break;
        // Skips the first of a doubled backslash, or the one before a quote, so that the second
        // character is taken as it is; a single backslash before anything else stays.
        if (C == u'\\' && I + 1 < Rest.size() && (Rest[I + 1] == u'\\' || Rest[I + 1] == u'"'))
          ++I;
        Target += Rest[I];
      }
    }
    else
      Target = Rest.split(u' ', Qt::SkipEmptyParts).value(0).toString();
    return Local && !Target.isEmpty() ? QStringLiteral("#") + Target : Target;
  }

  struct TPicture
  {
    QByteArray Data;
    int HalfByte = -1;
    bool Readable = false;
    int WidthGoal = 0, HeightGoal = 0;
    int ScaleX = 100, ScaleY = 100;
  };

  void InsertPicture(const TState& Group)
  {
    // Group is the picture group's state as it closed, so a picture in hidden text is left out
    // like the text.
    if (!FPicture.Readable || FPicture.Data.isEmpty() || Group.Hidden)
      return;
    QBuffer Buffer(&FPicture.Data);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer);
    // The size is taken from the header, so a picture with too long a side is turned away before
    // it is decoded.
    const QSize Size = Reader.size();
    if (!Size.isValid() || Size.width() > TRichDocument::MaxPictureSide ||
        Size.height() > TRichDocument::MaxPictureSide)
      return;
    const QImage Picture = Reader.read();
    if (Picture.isNull())
      return;
    const QString Name = PictureScheme + QString::number(++FPictures);
    FDocument.addResource(QTextDocument::ImageResource, QUrl(Name), Picture);
    QTextImageFormat Format;
    Format.setName(Name);
    const double ScaleX = FPicture.ScaleX > 0 ? FPicture.ScaleX / 100.0 : 1.0;
    const double ScaleY = FPicture.ScaleY > 0 ? FPicture.ScaleY / 100.0 : 1.0;
    // A goal of 1500 twips at 50 per cent gives 100 * 0.5 = 50 pixels. Without a goal the
    // picture's own pixels are scaled, and a scale of 0 or less counts as 100 per cent.
    Format.setWidth((FPicture.WidthGoal > 0 ? FPicture.WidthGoal / TwipsPerPixel : Picture.width()) * ScaleX);
    Format.setHeight((FPicture.HeightGoal > 0 ? FPicture.HeightGoal / TwipsPerPixel : Picture.height()) * ScaleY);
    FCursor.insertImage(Format);
  }

  const QByteArray& FRTF;
  QTextDocument& FDocument;
  QTextCursor FCursor;
  qsizetype FPosition = 0;
  static constexpr size_t MaxDepth = 200;
  std::vector<TState> FStack;
  // Open groups beyond MaxDepth, which have no state of their own.
  size_t FDeeper = 0;
  TState FLast;
  // Text read but not yet inserted, all of it in the format of the current state; hence the Flush
  // before the state changes.
  QString FPending;
  int FSkip = 0;
  bool FIgnorable = false;
  int FParagraphs = 0;
  // A map, since font numbers come from the input and may have gaps or be of any size.
  std::map<int, QString> FFonts;
  int FFontNumber = 0;
  QString FFontName;
  std::vector<QColor> FColors;
  int FRed = -1, FGreen = -1, FBlue = -1;
  QString FFieldInstruction;
  TPicture FPicture;
  int FPictures = 0;
};
}

QByteArray DocumentToRTF(const QTextDocument& Document)
{
  return TWriter(Document).Write();
}

bool RTFToDocument(const QByteArray& RTF, QTextDocument& Document)
{
  // Up to 64 bytes are looked at, so some white space may stand before the brace. The check comes
  // before clear(), so refused input leaves the document as it was; input that passes gives true
  // even if it is cut off later.
  const QByteArray Start = RTF.left(64).trimmed();
  if (!Start.startsWith("{\\rtf"))
    return false;
  Document.clear();
  TReader(RTF, Document).Run();
  return true;
}
