#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include "richtext/TableCommands.h"
#include <QUrl>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "foundation/text/HexDigits.h"
#include "richtext/CheckBoxPictures.h"
#include "richtext/RTFCodec.h"
#include "richtext/RTFUnits.h"
#include "richtext/RichDocument.h"
#include "richtext/ShiftInHalfPoints.h"

using namespace RTFUnits;

namespace
{
// The upper half of code page 1252 where it differs from Latin-1.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The control word is the literal. A document holds hundreds of thousands of words, each
// compared with dozens of literals: the lengths first, which settles nearly all of them.
template <size_t N>
bool Is(const QByteArray& Word, const char (&Literal)[N])
{
  return Word.size() == qsizetype(N - 1) && std::memcmp(Word.constData(), Literal, N - 1) == 0;
}

// The character a control word stands for; 0 for other words. A cell of a nested table is
// read as a tab: only the outermost table becomes one.
char16_t NamedCharacter(const QByteArray& Word)
{
  static const std::pair<QByteArrayView, char16_t> Names[] = {
    {"line", QChar::LineSeparator},
    {"tab", u'\t'},
    {"nestcell", u'\t'},
    {"emdash", 0x2014},
    {"endash", 0x2013},
    {"bullet", 0x2022},
    {"lquote", 0x2018},
    {"rquote", 0x2019},
    {"ldblquote", 0x201C},
    {"rdblquote", 0x201D},
    {"emspace", 0x2003},
    {"enspace", 0x2002},
  };
  for (const auto& [Name, Character] : Names)
    if (Word.size() == Name.size() && Word == Name)
      return Character;
  return 0;
}

QChar FromCp1252(uint8_t Byte)
{
  return Byte >= 0x80 && Byte < 0xA0 ? QChar(Cp1252High[Byte - 0x80]) : QChar(Byte);
}

// The list style of an RTF numbering code (\levelnfc).
QTextListFormat::Style ListStyleOf(int Code)
{
  switch (Code)
  {
  case 0: return QTextListFormat::ListDecimal;
  case 1: return QTextListFormat::ListUpperRoman;
  case 2: return QTextListFormat::ListLowerRoman;
  case 3: return QTextListFormat::ListUpperAlpha;
  case 4: return QTextListFormat::ListLowerAlpha;
  default: return QTextListFormat::ListDisc;
  }
}

// A bitmap without its file header (\dibitmap) as a BMP file an image reader takes.
QByteArray BitmapFile(const QByteArray& DIB)
{
  if (DIB.size() < 40)
    return {};
  const auto LE = [&](int At, int Bytes) {
    uint32_t Value = 0;
    for (int I = Bytes - 1; I >= 0; --I)
      Value = Value << 8 | uint8_t(DIB[At + I]);
    return Value;
  };
  const uint32_t HeaderSize = LE(0, 4);
  const uint32_t BitCount = LE(14, 2);
  uint32_t Colors = LE(32, 4);
  if (Colors == 0 && BitCount <= 8)
    Colors = 1u << BitCount;
  if (HeaderSize < 40 || HeaderSize > 124 || Colors > 256)
    return {};
  const uint32_t PixelsAt = 14 + HeaderSize + Colors * 4;
  QByteArray File = "BM";
  for (const uint32_t Value : {uint32_t(14 + DIB.size()), 0u, PixelsAt})
    for (int I = 0; I < 4; ++I)
      File += char((Value >> (8 * I)) & 0xFF);
  return File + DIB;
}

class TReader
{
public:
  TReader(const QByteArray& RTF, QTextDocument& Document, bool KeepPNGBytes)
    : FRTF(RTF), FDocument(Document), FCursor(&Document), FKeepPNGBytes(KeepPNGBytes)
  {
  }

  void Run()
  {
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
      else if (InPictureData())
        PictureDigits();
      else
        Byte(uint8_t(C));
    }
    Flush();
    if (FTable && !FRowOpen)
      CloseTable();
    EndParagraph(FStack.empty() ? FLast : FStack.back());
    if (FTable)
      CloseTable();
    // The last paragraph mark ends the last paragraph; it starts no empty one after it, unless
    // that paragraph is the one a table needs after it.
    if (FParagraphs > 0 && FCursor.block().length() == 1 && !FCursor.currentTable())
    {
      QTextCursor Before(FCursor);
      Before.movePosition(QTextCursor::PreviousBlock);
      if (!Before.currentTable() && Before.block() != FCursor.block())
        FCursor.deletePreviousChar();
    }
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
    dListTable,
    dListOverrides,
    dBookmarkStart,
    dBookmarkEnd,
  };
  struct TState
  {
    TDestination Destination = dText;
    int UnicodeSkip = 1;
    // Characters
    int Font = -1;
    int HalfPoints = 0;
    bool Bold = false, Italic = false, Underline = false, Strike = false, Hidden = false;
    QTextCharFormat::VerticalAlignment VAlign = QTextCharFormat::AlignNormal;
    // \up (positive) and \dn (negative), half-points.
    int Raise = 0;
    int Color = -1, Back = -1;  // colour table entries; -1 none
    QString Href;               // within a link field's result
    // Paragraphs
    Qt::Alignment Align = Qt::AlignLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0;  // twips
    // A border below the paragraph: a horizontal line under it.
    bool LineBelow = false;
    bool InTable = false;
    int List = 0, Level = 0;  // \ls (0 none) and \ilvl
    // The paragraph's tab stops by position, and the kind the next \tx gives its stop.
    QList<QTextOption::Tab> Tabs;
    QTextOption::TabType TabKind = QTextOption::LeftTab;

    void PlainCharacters()
    {
      Font = -1;
      HalfPoints = 0;
      Bold = Italic = Underline = Strike = Hidden = false;
      VAlign = QTextCharFormat::AlignNormal;
      Raise = 0;
      Color = Back = -1;
    }
    void PlainParagraph()
    {
      Align = Qt::AlignLeft;
      Left = Right = First = Before = After = 0;
      LineBelow = false;
      InTable = false;
      List = Level = 0;
      Tabs.clear();
      TabKind = QTextOption::LeftTab;
    }

    // A stop at a position already taken, at a negative one or beyond the widest page is
    // left out, as are stops beyond the most a paragraph keeps.
    void AddTab(int Twips)
    {
      const QTextOption::TabType Kind = TabKind;
      TabKind = QTextOption::LeftTab;
      if (Twips < 0 || Twips > MaxTabTwips || Tabs.size() >= MaxTabStops)
        return;
      const double Position = Twips / TwipsPerPixel;
      auto At = std::lower_bound(Tabs.begin(), Tabs.end(), Position,
                                 [](const QTextOption::Tab& Tab, double Value) { return Tab.position < Value; });
      if (At != Tabs.end() && At->position == Position)
        return;
      Tabs.insert(At, QTextOption::Tab(Position, Kind, Kind == QTextOption::DelimiterTab ? QChar('.') : QChar()));
    }
  };

  // A cell of the row being defined (\trowd … \cellx).
  struct TCellDef
  {
    int Right = 0;                              // twips
    bool MergedLeft = false, MergedUp = false;  // \clmrg, \clvmrg
    int Back = -1;
    int Border = -1;  // twips; -1 none given
    int VAlign = 0;   // \clvertalt, \clvertalc, \clvertalb: 1, 2, 3
    int Hidden = 0;   // sides without a border (\brdrnone): bits of TCellSide
    int BorderColor = -1;
  };
  // A cell of the row being read, as it stands in the table's grid.
  struct TRowCell
  {
    int Column = 0, Span = 1;
    bool Continues = false;  // merged into a cell to its left or above: its text goes there
    int Back = -1;
    int VAlign = 0;
    int Hidden = 0;
    int BorderColor = -1;
  };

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
    if (FDeeper > 0)
    {
      --FDeeper;
      return true;
    }
    if (FStack.empty())
      return false;
    const TState Closed = FStack.back();
    if (FStack.size() == 1)
      FLast = Closed;
    FStack.pop_back();
    const TDestination Outer = FStack.empty() ? dText : FStack.back().Destination;
    if (Closed.Destination == dFieldInstruction && Outer != dFieldInstruction && !FStack.empty())
      FStack.back().Href = LinkTarget(FFieldInstruction);
    else if (Closed.Destination == dPicture && Outer != dPicture)
      InsertPicture(Closed);
    else if (Closed.Destination == dBookmarkStart && Outer != dBookmarkStart)
      BookmarkStart(FBookmarkName.trimmed());
    else if (Closed.Destination == dBookmarkEnd && Outer != dBookmarkEnd)
      BookmarkEnd(FBookmarkName.trimmed());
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
    // The word points into the RTF itself: a document holds hundreds of thousands of them.
    const QByteArray Word = QByteArray::fromRawData(FRTF.constData() + Start, FPosition - Start);
    bool HasParam = false;
    qint64 Param = 0;
    const qsizetype ParamStart = FPosition;
    const bool Negative = FPosition < FRTF.size() && FRTF[FPosition] == '-';
    if (Negative)
      ++FPosition;
    const qsizetype DigitsStart = FPosition;
    while (FPosition < FRTF.size() && isdigit(uchar(FRTF[FPosition])) && FPosition - ParamStart < 11)
      Param = Param * 10 + (FRTF[FPosition++] - '0');
    HasParam = FPosition > DigitsStart;
    if (Negative)
      Param = -Param;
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
    Flush();
    const bool Ignorable = FIgnorable;
    FIgnorable = false;
    if (FSkip > 0 && !Is(Word, "bin"))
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
    case '}': Byte(uint8_t(C)); break;
    case '~': Character(QChar::Nbsp); break;
    case '_': Character(u'-'); break;
    case '\'':
    {
      const QByteArray Hex = FRTF.mid(FPosition, 2);
      FPosition += Hex.size();
      bool Ok = false;
      const uint Value = Hex.toUInt(&Ok, 16);
      if (Ok)
        Byte(uint8_t(Value));
      break;
    }
    case '*': FIgnorable = true; break;
    case '\r':
    case '\n':
      if (!FStack.empty())
        Paragraph();
      break;
    default: break;  // "\-" optional hyphen, "\:" index entries, "\|" formulas
    }
  }

  void Apply(const QByteArray& Word, bool HasParam, int Param, bool Spaced, bool Ignorable)
  {
    TState& S = State();
    const bool On = !HasParam || Param != 0;
    if (Ignorable && !Is(Word, "fldinst") && !Is(Word, "shppict") && !Is(Word, "listtable") && !Is(Word, "listoverridetable") &&
        !Is(Word, "bkmkstart") && !Is(Word, "bkmkend"))
    {
      S.Destination = dSkip;
      return;
    }
    static const QSet<QByteArray> Skipped = {"info",         "stylesheet",
                                             "header",       "headerl",
                                             "headerr",      "headerf",
                                             "footer",       "footerl",
                                             "footerr",      "footerf",
                                             "footnote",     "annotation",
                                             "pntxta",       "pntxtb",
                                             "listtext",     "pntext",
                                             "revtbl",       "rsidtbl",
                                             "generator",    "xmlnstbl",
                                             "themedata",    "colorschememapping",
                                             "latentstyles", "datastore",
                                             "nonshppict",   "object",
                                             "comment",      "private",
                                             "filetbl",      "pgdsctbl",
                                             "userprops",    "ftnsep",
                                             "ftnsepc",      "aftnsep",
                                             "aftnsepc",     "template",
                                             "mmathPr",      "defchp",
                                             "defpap",       "leveltext",
                                             "levelnumbers", "listname",
                                             "listpicture",  "lfolevel"};
    if (Skipped.contains(Word))
    {
      S.Destination = dSkip;
      return;
    }
    // Most words of a document are of layouts this reader does not keep: they stop here.
    static const QSet<QByteArray> Known = {
      "u",         "uc",        "par",        "nestrow",   "cell",     "row",       "line",
      "tab",       "nestcell",  "emdash",     "endash",    "bullet",   "lquote",    "rquote",
      "ldblquote", "rdblquote", "emspace",    "enspace",   "pard",     "plain",     "b",
      "i",         "strike",    "striked",    "v",         "super",    "sub",       "nosupersub",
      "f",         "fs",        "cf",         "highlight", "cb",       "chcbpat",   "ql",
      "qc",        "qr",        "qj",         "li",        "ri",       "fi",        "sb",
      "sa",        "intbl",     "itap",       "ls",        "ilvl",     "listtable", "listoverridetable",
      "bkmkstart", "bkmkend",   "fonttbl",    "colortbl",  "red",      "green",     "blue",
      "field",     "fldinst",   "fldrslt",    "pict",      "bin",      "trowd",     "trleft",
      "trgaph",    "cellx",     "clmrg",      "clvmrg",    "clcbpat",  "clbrdrt",   "clbrdrl",
      "clbrdrb",   "clbrdrr",   "clmgf",      "clvmgf",    "list",     "listlevel", "levelnfc",
      "levelnfcn", "listid",    "pngblip",    "jpegblip",  "dibitmap", "emfblip",   "wmetafile",
      "macpict",   "wbitmap",   "pmmetafile", "picwgoal",  "pichgoal", "picscalex", "picscaley",
      "up",        "dn",        "clvertalt",  "clvertalc", "clvertalb", "trhdr",     "trftsWidth",
      "trwWidth",  "tx",        "tqc",        "tqr",       "tqdec",    "tb",        "trspdl",
      "trspdt",    "trspdr",    "trspdb",     "trspdfl",   "trspdft",  "trspdfr",   "trspdfb",
      "trbrdrt",   "trbrdrl",   "trbrdrb",    "trbrdrr",   "trcbpat"};
    if (!Known.contains(Word) && !Word.startsWith("ul") && !Word.startsWith("brdr"))
      return;
    if (S.Destination == dListTable || S.Destination == dListOverrides)
    {
      ListWord(S, Word, Param);
      return;
    }
    if (Is(Word, "u"))
    {
      Character(QChar(char16_t(Param)));
      // A field's target may hold a code without stand-in: only a blank announces one there.
      FSkip = S.Destination == dFieldInstruction && !Spaced ? 0 : S.UnicodeSkip;
    }
    else if (Is(Word, "uc"))
      S.UnicodeSkip = qBound(0, Param, 10);
    else if (Is(Word, "par") || Is(Word, "nestrow"))
      Paragraph();
    else if (Is(Word, "cell"))
      Cell();
    else if (Is(Word, "row"))
      Row();
    else if (const char16_t Named = NamedCharacter(Word))
      Character(QChar(Named));
    else if (Is(Word, "pard"))
      S.PlainParagraph();
    else if (Is(Word, "plain"))
      S.PlainCharacters();
    else if (Is(Word, "b"))
      S.Bold = On;
    else if (Is(Word, "i"))
      S.Italic = On;
    else if (Is(Word, "ulnone"))
      S.Underline = false;
    else if (Word.startsWith("ul") && !Is(Word, "ulc"))
      S.Underline = On;
    else if (Is(Word, "strike") || Is(Word, "striked"))
      S.Strike = On;
    else if (Is(Word, "v"))
      S.Hidden = On;
    else if (Is(Word, "super"))
      S.VAlign = QTextCharFormat::AlignSuperScript;
    else if (Is(Word, "sub"))
      S.VAlign = QTextCharFormat::AlignSubScript;
    else if (Is(Word, "nosupersub"))
      S.VAlign = QTextCharFormat::AlignNormal;
    else if (Is(Word, "up") || Is(Word, "dn"))
      // Without a number the raise is 3 points; none goes beyond a superscript of the largest size
      // on the largest size.
      S.Raise = (Is(Word, "up") ? 1 : -1) * qBound(0, HasParam ? Param : 6, int(3 * MaxFontSize * MaxFontSize / 50));
    else if (Is(Word, "f"))
    {
      if (S.Destination == dFontTable)
        FFontNumber = Param;
      else
        S.Font = Param;
    }
    else if (Is(Word, "fs"))
      // A size beyond any the editor offers shows at the default size.
      S.HalfPoints = Param > MaxFontSize * 2 ? 0 : qMax(int(MinFontSize * 2), Param);
    else if (Is(Word, "cf"))
      S.Color = Param;
    else if (Is(Word, "highlight") || Is(Word, "cb") || Is(Word, "chcbpat"))
      S.Back = Param;
    else if (Is(Word, "ql"))
      S.Align = Qt::AlignLeft;
    else if (Is(Word, "qc"))
      S.Align = Qt::AlignHCenter;
    else if (Is(Word, "qr"))
      S.Align = Qt::AlignRight;
    else if (Is(Word, "qj"))
      S.Align = Qt::AlignJustify;
    else if (Is(Word, "li"))
      S.Left = Param;
    else if (Is(Word, "ri"))
      S.Right = Param;
    else if (Is(Word, "fi"))
      S.First = Param;
    else if (Is(Word, "sb"))
      S.Before = Param;
    else if (Is(Word, "sa"))
      S.After = Param;
    else if (Is(Word, "brdrb") && !FBorderOfCell)
      S.LineBelow = true;
    else if (Is(Word, "tqc"))
      S.TabKind = QTextOption::CenterTab;
    else if (Is(Word, "tqr"))
      S.TabKind = QTextOption::RightTab;
    else if (Is(Word, "tqdec"))
      S.TabKind = QTextOption::DelimiterTab;
    else if (Is(Word, "tx") && HasParam)
      S.AddTab(Param);
    else if (Is(Word, "tb"))
      S.TabKind = QTextOption::LeftTab;  // a bar is no stop; its kind goes to none
    else if (Is(Word, "intbl"))
      S.InTable = true;
    else if (Is(Word, "itap"))
      S.InTable = Param > 0;
    else if (Is(Word, "ls"))
      S.List = qBound(0, Param, 0x7FFF);
    else if (Is(Word, "ilvl"))
      S.Level = qBound(0, Param, 8);
    else if (Is(Word, "listtable"))
      S.Destination = dListTable;
    else if (Is(Word, "listoverridetable"))
      S.Destination = dListOverrides;
    else if (Is(Word, "bkmkstart") || Is(Word, "bkmkend"))
    {
      S.Destination = Is(Word, "bkmkstart") ? dBookmarkStart : dBookmarkEnd;
      FBookmarkName.clear();
    }
    else if (RowWord(Word, Param))
      return;
    else if (Is(Word, "fonttbl"))
      S.Destination = dFontTable;
    else if (Is(Word, "colortbl"))
    {
      S.Destination = dColorTable;
      FColors.clear();
      FRed = FGreen = FBlue = -1;
    }
    else if (Is(Word, "red") && S.Destination == dColorTable)
      FRed = qBound(0, Param, 255);
    else if (Is(Word, "green") && S.Destination == dColorTable)
      FGreen = qBound(0, Param, 255);
    else if (Is(Word, "blue") && S.Destination == dColorTable)
      FBlue = qBound(0, Param, 255);
    else if (Is(Word, "field"))
      S.Href.clear();
    else if (Is(Word, "fldinst"))
    {
      S.Destination = dFieldInstruction;
      FFieldInstruction.clear();
    }
    else if (Is(Word, "fldrslt"))
      S.Destination = S.Destination == dSkip ? dSkip : dText;
    else if (Is(Word, "pict"))
    {
      S.Destination = dPicture;
      FPicture = TPicture();
    }
    else if (S.Destination == dPicture)
      PictureWord(Word, Param);
    else if (Is(Word, "bin") && HasParam)
      FPosition = qMin(FRTF.size(), FPosition + qMax(0, Param));  // binary data outside a picture
  }

  // The words of the list table and its overrides.
  void ListWord(TState& S, const QByteArray& Word, int Param)
  {
    if (S.Destination == dListTable)
    {
      if (Is(Word, "list"))
        FListLevels.clear();
      else if (Is(Word, "listlevel"))
        FListLevels.push_back(QTextListFormat::ListDisc);
      else if ((Is(Word, "levelnfc") || Is(Word, "levelnfcn")) && !FListLevels.empty())
        FListLevels.back() = ListStyleOf(Param);
      else if (Is(Word, "listid"))
      {
        std::array<QTextListFormat::Style, 9>& Levels = FListStyles[Param];
        Levels.fill(QTextListFormat::ListDisc);
        for (size_t I = 0; I < FListLevels.size() && I < Levels.size(); ++I)
          Levels[I] = FListLevels[I];
      }
    }
    else if (Is(Word, "listid"))
      FOverrideList = Param;
    else if (Is(Word, "ls"))
      FOverrides[Param] = FOverrideList;
  }

  // The words that define a table row; false for others.
  bool RowWord(const QByteArray& Word, int Param)
  {
    if (Is(Word, "trowd"))
    {
      FRowDef.clear();
      FCellDef = TCellDef();
      FRowLeft = 0;
      FRowGap = 0;
      FBorderOfCell = false;
      FBorderOfRow = false;
      FRowBorderStyle = QTextFrameFormat::BorderStyle_Solid;
      FRowBorderColor = -1;
      FRowHeading = false;
      FRowWidthType = FRowWidth = 0;
      FRowSpacing = 0;
      FRowSpacingTwips = false;
      FRowBack = -1;
    }
    else if (Is(Word, "trspdl") || Is(Word, "trspdt") || Is(Word, "trspdr") || Is(Word, "trspdb"))
      FRowSpacing = qMax(FRowSpacing, qBound(0, Param, 720));
    else if (Is(Word, "trspdfl") || Is(Word, "trspdft") || Is(Word, "trspdfr") || Is(Word, "trspdfb"))
      FRowSpacingTwips = FRowSpacingTwips || Param == 3;
    else if (Is(Word, "trhdr"))
      FRowHeading = true;
    else if (Is(Word, "trftsWidth"))
      FRowWidthType = Param;
    else if (Is(Word, "trwWidth"))
      FRowWidth = Param;
    else if (Is(Word, "clvertalt") || Is(Word, "clvertalc") || Is(Word, "clvertalb"))
      FCellDef.VAlign = Is(Word, "clvertalt") ? 1 : Is(Word, "clvertalc") ? 2 : 3;
    else if (Is(Word, "trleft"))
      FRowLeft = qBound(-MaxEdgeTwips, Param, MaxEdgeTwips);
    else if (Is(Word, "trgaph"))
      FRowGap = qBound(0, Param, 1440);
    else if (Is(Word, "cellx"))
    {
      FCellDef.Right = qBound(-MaxEdgeTwips, Param, MaxEdgeTwips);
      if (FRowDef.size() < MaxColumns)
        FRowDef.push_back(FCellDef);
      FCellDef = TCellDef();
      FBorderOfCell = false;
    }
    else if (Is(Word, "clmrg"))
      FCellDef.MergedLeft = true;
    else if (Is(Word, "clvmrg"))
      FCellDef.MergedUp = true;
    else if (Is(Word, "clcbpat"))
      FCellDef.Back = Param;
    else if (Is(Word, "trcbpat"))
      FRowBack = Param;
    else if (Is(Word, "trbrdrt") || Is(Word, "trbrdrl") || Is(Word, "trbrdrb") || Is(Word, "trbrdrr"))
    {
      FBorderOfRow = true;
      FBorderOfCell = false;
    }
    else if (Word.startsWith("brdr") && FBorderOfRow)
    {
      // The row's border is the table's: its look, sunken or raised, and its colour.
      if (Is(Word, "brdrinset") || Is(Word, "brdroutset") || Is(Word, "brdrs"))
        FRowBorderStyle = Is(Word, "brdrinset")    ? QTextFrameFormat::BorderStyle_Inset
                          : Is(Word, "brdroutset") ? QTextFrameFormat::BorderStyle_Outset
                                                 : QTextFrameFormat::BorderStyle_Solid;
      else if (Is(Word, "brdrcf"))
        FRowBorderColor = Param;
    }
    else if (Is(Word, "clbrdrt") || Is(Word, "clbrdrl") || Is(Word, "clbrdrb") || Is(Word, "clbrdrr"))
    {
      FBorderOfCell = true;
      FBorderOfRow = false;
      FCellSide = Is(Word, "clbrdrl") ? csLeft : Is(Word, "clbrdrt") ? csTop : Is(Word, "clbrdrr") ? csRight : csBottom;
    }
    else if (Word.startsWith("brdr") && FBorderOfCell)
    {
      if (Is(Word, "brdrnone") || Is(Word, "brdrnil"))
        FCellDef.Hidden |= 1 << FCellSide;
      else if (Is(Word, "brdrcf"))
        FCellDef.BorderColor = Param;
      else if (Is(Word, "brdrw"))
        FCellDef.Border = qMax(FCellDef.Border, qBound(1, Param, 150));
      else if (FCellDef.Border < 0 && !Is(Word, "brdrnone") && !Is(Word, "brdrnil"))
        FCellDef.Border = 15;
    }
    else
      return Is(Word, "clmgf") || Is(Word, "clvmgf");  // the first of merged cells is a cell like any other
    return true;
  }

  void PictureWord(const QByteArray& Word, int Param)
  {
    if (Is(Word, "pngblip") || Is(Word, "jpegblip"))
    {
      FPicture.Readable = true;
      FPicture.Jpeg = Is(Word, "jpegblip");
    }
    else if (Is(Word, "dibitmap"))
      FPicture.Readable = FPicture.Bitmap = true;
    else if (Is(Word, "emfblip") || Is(Word, "wmetafile") || Is(Word, "macpict") || Is(Word, "wbitmap") || Is(Word, "pmmetafile"))
      FPicture.Readable = false;
    else if (Is(Word, "picwgoal"))
      FPicture.WidthGoal = Param;
    else if (Is(Word, "pichgoal"))
      FPicture.HeightGoal = Param;
    else if (Is(Word, "picscalex"))
      FPicture.ScaleX = Param;
    else if (Is(Word, "picscaley"))
      FPicture.ScaleY = Param;
    else if (Is(Word, "bin"))
    {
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
      if (!S.Hidden)
        FPending += C;
      break;
    case dSkip:
    case dListTable:
    case dListOverrides: break;
    case dBookmarkStart:
    case dBookmarkEnd:
      if (FBookmarkName.size() < 256)
        FBookmarkName += C;
      break;
    case dFontTable:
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
        FColors.push_back(FRed < 0 && FGreen < 0 && FBlue < 0 ? QColor()
                                                              : QColor(qMax(FRed, 0), qMax(FGreen, 0), qMax(FBlue, 0)));
        FRed = FGreen = FBlue = -1;
      }
      break;
    case dFieldInstruction: FFieldInstruction += C; break;
    case dPicture:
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

  // A picture's hex digits are most of a document that holds pictures: they are read a run at a
  // time, up to the next group or control word, as Character takes them one by one.
  bool InPictureData() const { return FSkip == 0 && !FStack.empty() && FStack.back().Destination == dPicture; }
  void PictureDigits()
  {
    const char* Data = FRTF.constData();
    qsizetype At = FPosition - 1;
    for (; At < FRTF.size() && Data[At] != '{' && Data[At] != '}' && Data[At] != '\\'; ++At)
    {
      const int Nibble = HexDigitValue(Data[At]);
      if (Nibble < 0)
        continue;
      if (FPicture.HalfByte < 0)
      {
        FPicture.HalfByte = Nibble;
        continue;
      }
      if (FPicture.Data.size() < TRichDocument::MaxPictureBytes)
        FPicture.Data += char(FPicture.HalfByte << 4 | Nibble);
      else
        FPicture.Readable = false;
      FPicture.HalfByte = -1;
    }
    FPosition = At;
  }

  QTextCharFormat CharFormat() const
  {
    const TState& S = FStack.back();
    QTextCharFormat Format;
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
    if (S.Raise != 0)
      // The document keeps the raise in per cent of the text's height.
      Format.setBaselineOffset(ShiftOfHalfPoints(S.Raise, S.HalfPoints > 0 ? S.HalfPoints / 2.0 : 12.0));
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
    if (!FBookmarks.empty())
      AddAnchors(Format, FBookmarks);
    return Format;
  }

  // The anchors standing at a text: their names, without ids yet (the note tab binds them to
  // its anchors).
  static void AddAnchors(QTextCharFormat& Format, const std::vector<QString>& Names)
  {
    QStringList All = Format.anchorNames();
    for (const QString& Name : Names)
      if (!All.contains(Name))
        All << Name;
    Format.setAnchor(true);
    Format.setAnchorNames(All);
  }

  QColor ColorAt(int Index) const
  {
    return Index >= 0 && Index < int(FColors.size()) ? FColors[size_t(Index)] : QColor();
  }

  QTextBlockFormat BlockFormat(const TState& S) const
  {
    QTextBlockFormat Format;
    if (S.Align != Qt::AlignLeft)
      Format.setAlignment(S.Align);
    // A list item's indents are its list's.
    if (S.Left > 0 && S.List <= 0)
      Format.setLeftMargin(S.Left / TwipsPerPixel);
    if (S.Right > 0)
      Format.setRightMargin(S.Right / TwipsPerPixel);
    if (S.First != 0 && S.List <= 0)
      Format.setTextIndent(S.First / TwipsPerPixel);
    if (S.Before > 0)
      Format.setTopMargin(S.Before / TwipsPerPixel);
    if (S.After > 0)
      Format.setBottomMargin(S.After / TwipsPerPixel);
    if (!S.Tabs.isEmpty())
      Format.setTabPositions(S.Tabs);
    if (S.LineBelow)
      SetHorizontalLine(Format, true);
    return Format;
  }

  void Flush()
  {
    if (FPending.isEmpty())
      return;
    Place();
    if (!FPointBookmarks.empty())
    {
      // Anchors at a point stand at the character that follows.
      QTextCharFormat First = CharFormat();
      AddAnchors(First, FPointBookmarks);
      FPointBookmarks.clear();
      const qsizetype Length = FPending.front().isHighSurrogate() && FPending.size() > 1 ? 2 : 1;
      FCursor.insertText(FPending.left(Length), First);
      FPending.remove(0, Length);
    }
    if (!FPending.isEmpty())
      FCursor.insertText(FPending, CharFormat());
    if (!FBookmarks.empty())
      FBookmarkUsed = true;
    FPending.clear();
  }

  // Ends the paragraph at the cursor: its layout and its list.
  void EndParagraph(const TState& S)
  {
    // Anchors at the end of a paragraph stand at its last character.
    if (!FPointBookmarks.empty() && FCursor.block().length() > 1)
    {
      QTextCursor Last(FCursor);
      Last.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
      QTextCharFormat Format = Last.charFormat();
      AddAnchors(Format, FPointBookmarks);
      Last.setCharFormat(Format);
      FPointBookmarks.clear();
    }
    FCursor.setBlockFormat(BlockFormat(S));
    if (S.List <= 0)
      return;
    // A level's list continues through the document, and starts again after an item of a
    // higher level, as its numbers do.
    const int Level = S.Level;
    FLists.erase(FLists.upper_bound({S.List, Level}), FLists.lower_bound({S.List + 1, 0}));
    QTextList*& List = FLists[{S.List, Level}];
    if (List)
      List->add(FCursor.block());
    else
    {
      QTextListFormat Format;
      const auto Override = FOverrides.find(S.List);
      const auto Styles = FListStyles.find(Override != FOverrides.end() ? Override->second : -1);
      Format.setStyle(Styles != FListStyles.end() ? Styles->second[size_t(Level)] : QTextListFormat::ListDisc);
      Format.setIndent(Level + 1);
      List = FCursor.createList(Format);
    }
  }

  void Paragraph()
  {
    if (State().Destination != dText)
      return;
    Flush();
    Place();
    EndParagraph(State());
    FCursor.insertBlock(BlockFormat(State()), CharFormat());
    ++FParagraphs;
  }

  // Before anything goes into the document: a paragraph of a table goes into its cell,
  // opening the table or its next row; one outside ends the table.
  void Place()
  {
    if (FStack.empty())
      return;
    if (State().InTable && !FRowOpen)
      StartRow();
    else if (State().InTable && FCell >= FCells.size())
      AddCell();
    else if (!State().InTable && FTable)
      CloseTable();
  }

  void Cell()
  {
    if (State().Destination != dText)
      return;
    Flush();
    State().InTable = true;
    Place();
    if (!FCells[FCell].Continues)
      EndParagraph(State());
    ++FCell;
    if (FCell < FCells.size())
      PlaceInCell();
  }

  // Text for a cell beyond those the row defined: the table grows by a column.
  void AddCell()
  {
    const TRowCell& Last = FCells.back();
    const int Column = Last.Column + Last.Span;
    if (Column >= int(MaxColumns))
    {
      FCell = FCells.size() - 1;  // the last cell takes the rest
      return;
    }
    if (Column >= FTable->columns())
    {
      FTable->appendColumns(1);
      FGrid.push_back(FGrid.empty() ? 1440 : FGrid.back() + 1440);
    }
    FCells.push_back({Column, 1, false, -1, 0});
    PlaceInCell();
  }

  void Row()
  {
    if (State().Destination != dText)
      return;
    Flush();
    FRowOpen = false;
  }

  void PlaceInCell()
  {
    const TRowCell& Cell = FCells[FCell];
    const QTextTableCell Target = FTable->cellAt(FRow, Cell.Column);
    FCursor = Cell.Continues ? Target.lastCursorPosition() : Target.firstCursorPosition();
  }

  // Opens the next row of the table (the table first if none is open) as the last row
  // definition gives it.
  void StartRow()
  {
    FRowOpen = true;
    FCell = 0;
    FLists.clear();
    // The cells with their right edges; a cell of no width has no place in the grid.
    std::vector<TCellDef> Defs;
    int Left = FRowLeft;
    for (const TCellDef& Def : FRowDef)
      if (Def.Right > Left)
      {
        Defs.push_back(Def);
        Left = Def.Right;
      }
    if (Defs.empty())
      Defs.push_back({FRowLeft + 1440, false, false, -1, -1, 0});
    if (!FTable)
    {
      FGrid.clear();
      for (const TCellDef& Def : Defs)
        FGrid.push_back(Def.Right);
      FTableLeft = FRowLeft;
      FTableGap = FRowGap;
      // Each cell keeps the spacing on its sides, so cells stand twice that apart.
      FTableSpacing = FRowSpacingTwips ? 2 * FRowSpacing : 0;
      FBorder = -1;
      // A width in fiftieths of a per cent (type 2), as the first row gives it.
      FTablePercent = FRowWidthType == 2 ? qBound(0, FRowWidth, 5000) / 50.0 : 0;
      FHeadingRows = 0;
      FHeadingDone = false;
      // The table's colour, as its first row gives it.
      FTableBack = FRowBack;
      // A table follows the paragraph before it; an empty one of ours would stay between.
      if (FCursor.block().length() == 1 && FCursor.block().previous().isValid() &&
          !QTextCursor(FCursor.block().previous()).currentTable())
        FCursor.deletePreviousChar();
      FTable = FCursor.insertTable(1, int(FGrid.size()));
      FRow = 0;
    }
    else
    {
      for (const TCellDef& Def : Defs)
        AddGridEdge(Def.Right);
      FTable->appendRows(1);
      FRow = FTable->rows() - 1;
    }
    // Heading rows are the table's first ones.
    if (FRowHeading && !FHeadingDone)
      FHeadingRows = FRow + 1;
    else
      FHeadingDone = true;
    // Each cell's columns; a cell merged into the one on its left widens that one and keeps
    // its place for its text.
    FCells.clear();
    size_t Origin = 0;
    int Edge = FRowLeft;
    for (const TCellDef& Def : Defs)
    {
      const int First = ColumnAfter(Edge);
      const int Last = ColumnAfter(Def.Right - 1);
      Edge = Def.Right;
      if (Def.Border >= 0)
        FBorder = qMax(FBorder, Def.Border);
      if (Def.MergedLeft && !FCells.empty())
      {
        TRowCell& Merged = FCells[Origin];
        Merged.Span = qMax(Merged.Span, Last - Merged.Column + 1);
        FCells.push_back({Merged.Column, 1, true, -1, 0});
        continue;
      }
      Origin = FCells.size();
      FCells.push_back({First, qMax(1, Last - First + 1), false, Def.Back, Def.VAlign, Def.Hidden, Def.BorderColor});
      FMergedUp.resize(FCells.size());
      FMergedUp[Origin] = Def.MergedUp;
    }
    for (size_t I = 0; I < FCells.size(); ++I)
    {
      TRowCell& Cell = FCells[I];
      if (Cell.Continues)
        continue;
      if (FMergedUp[I] && FRow > 0)
      {
        const QTextTableCell Above = FTable->cellAt(FRow - 1, Cell.Column);
        if (Above.isValid() && Above.column() == Cell.Column)
        {
          FTable->mergeCells(Above.row(), Cell.Column, FRow - Above.row() + 1, qMax(Above.columnSpan(), Cell.Span));
          Cell.Continues = true;
          continue;
        }
      }
      if (Cell.Span > 1)
        FTable->mergeCells(FRow, Cell.Column, 1, Cell.Span);
      const QColor Back = ColorAt(Cell.Back);
      if (const QColor Color = ColorAt(Cell.BorderColor); Color.isValid())
      {
        QTextTableCell Target = FTable->cellAt(FRow, Cell.Column);
        SetCellBorderColor(Target, Color);
      }
      if (Cell.Hidden != 0)
      {
        QTextTableCell Target = FTable->cellAt(FRow, Cell.Column);
        std::array<bool, 4> Sides;
        for (int Side = 0; Side < 4; ++Side)
          Sides[size_t(Side)] = !(Cell.Hidden & (1 << Side));
        SetCellVisibleSides(Target, Sides);
      }
      if (Back.isValid() || Cell.VAlign > 0)
      {
        QTextTableCell Target = FTable->cellAt(FRow, Cell.Column);
        QTextCharFormat Format = Target.format();
        if (Back.isValid())
          Format.setBackground(Back);
        if (Cell.VAlign > 0)
          Format.setVerticalAlignment(Cell.VAlign == 1   ? QTextCharFormat::AlignTop
                                      : Cell.VAlign == 2 ? QTextCharFormat::AlignMiddle
                                                         : QTextCharFormat::AlignBottom);
        Target.setFormat(Format);
      }
    }
    PlaceInCell();
  }

  // The grid column whose span holds a position (twips).
  int ColumnAfter(int Position) const
  {
    const auto It = std::upper_bound(FGrid.begin(), FGrid.end(), Position);
    return int(std::min<size_t>(size_t(It - FGrid.begin()), FGrid.size() - 1));
  }

  // A row with an edge the rows before had not: a column splits in two, and the cells of
  // the rows before that held it now span both halves.
  void AddGridEdge(int Edge)
  {
    const auto It = std::lower_bound(FGrid.begin(), FGrid.end(), Edge);
    if ((It != FGrid.end() && *It == Edge) || FGrid.size() >= MaxColumns)
      return;
    const int Split = int(It - FGrid.begin());  // the column split, or the new last one
    FGrid.insert(It, Edge);
    const bool AtEnd = Split == int(FGrid.size()) - 1;
    FTable->insertColumns(Split + 1 - (AtEnd ? 1 : 0), 1);
    const int Old = AtEnd ? Split - 1 : Split;
    if (Old < 0)
      return;
    for (int Row = 0; Row < FTable->rows(); ++Row)
    {
      const QTextTableCell Cell = FTable->cellAt(Row, Old);
      if (Cell.row() == Row && Cell.column() + Cell.columnSpan() - 1 == Old)
        FTable->mergeCells(Row, Cell.column(), Cell.rowSpan(), Cell.columnSpan() + 1);
    }
  }

  void CloseTable()
  {
    QTextTableFormat Format = FTable->format();
    QList<QTextLength> Widths;
    int Left = FTableLeft;
    // A table as wide as a share of the page has its columns as shares of the table.
    const double Whole = qMax(1, FGrid.empty() ? 1 : FGrid.back() - FTableLeft);
    for (const int Right : FGrid)
    {
      if (FTablePercent > 0)
        Widths << QTextLength(QTextLength::PercentageLength, qMax(1, Right - Left) * 100 / Whole);
      else
        Widths << QTextLength(QTextLength::FixedLength, qMax(1, Right - Left) / TwipsPerPixel);
      Left = Right;
    }
    if (FTablePercent > 0)
      Format.setWidth(QTextLength(QTextLength::PercentageLength, FTablePercent));
    Format.setHeaderRowCount(FHeadingRows);
    Format.setColumnWidthConstraints(Widths);
    // Cells without spacing share their borders.
    Format.setCellSpacing(qRound(FTableSpacing / TwipsPerPixel));
    Format.setCellPadding(FTableGap / TwipsPerPixel);
    Format.setBorderCollapse(FTableSpacing == 0);
    Format.setBorder(FBorder > 0 ? qMax(1.0, FBorder / TwipsPerPixel) : 0);
    Format.setBorderStyle(FBorder > 0 ? FRowBorderStyle : QTextFrameFormat::BorderStyle_None);
    if (FBorder > 0)
      SetTableBorderColor(Format, ColorAt(FRowBorderColor));
    if (const QColor Back = ColorAt(FTableBack); Back.isValid())
      Format.setBackground(Back);
    FTable->setFormat(Format);
    FCursor.setPosition(FTable->lastPosition() + 1);
    FTable = nullptr;
    FRowOpen = false;
    FLists.clear();
  }

  void BookmarkStart(const QString& Name)
  {
    if (Name.isEmpty() || FBookmarks.size() >= 16)
      return;
    FBookmarks.push_back(Name);
    FBookmarkUsed = false;
  }

  void BookmarkEnd(const QString& Name)
  {
    const auto It = std::find(FBookmarks.begin(), FBookmarks.end(), Name);
    if (It == FBookmarks.end())
      return;
    FBookmarks.erase(It);
    // A bookmark that marked no text stands at the next character.
    if (!FBookmarkUsed && FPointBookmarks.size() < 16)
      FPointBookmarks.push_back(Name);
  }

  // The target of a HYPERLINK instruction: its quoted argument (a doubled backslash in it one),
  // or its first word; "\l" names a place in the document.
  static QString LinkTarget(const QString& Instruction)
  {
    QStringView Rest = QStringView(Instruction).trimmed();
    if (!Rest.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
      return QString();
    Rest = Rest.mid(9).trimmed();
    bool Local = false;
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
    bool Readable = false, Jpeg = false, Bitmap = false;
    int WidthGoal = 0, HeightGoal = 0;
    int ScaleX = 100, ScaleY = 100;
  };

  void InsertPicture(const TState& Group)
  {
    if (!FPicture.Readable || FPicture.Data.isEmpty() || Group.Hidden || FStack.empty())
      return;
    QByteArray Data = FPicture.Bitmap ? BitmapFile(FPicture.Data) : FPicture.Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer, FPicture.Bitmap ? "bmp" : QByteArray());
    const QSize Size = Reader.size();
    if (!Size.isValid() || Size.width() > TRichDocument::MaxPictureSide ||
        Size.height() > TRichDocument::MaxPictureSide)
      return;
    const QImage Picture = Reader.read();
    if (Picture.isNull())
      return;
    const double ScaleX = FPicture.ScaleX > 0 ? FPicture.ScaleX / 100.0 : 1.0;
    const double ScaleY = FPicture.ScaleY > 0 ? FPicture.ScaleY / 100.0 : 1.0;
    const double Width = (FPicture.WidthGoal > 0 ? FPicture.WidthGoal / TwipsPerPixel : Picture.width()) * ScaleX;
    const double Height = (FPicture.HeightGoal > 0 ? FPicture.HeightGoal / TwipsPerPixel : Picture.height()) * ScaleY;
    Place();
    // A picture shown at 12 × 12 may be a check box.
    if (FPicture.WidthGoal > 0 && FPicture.HeightGoal > 0 && qRound(Width) == 12 && qRound(Height) == 12)
      if (const std::optional<bool> Checked = CheckBoxStateOfPicture(Picture, FPicture.Data))
      {
        FCursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(*Checked));
        return;
      }
    const QString Name = PictureScheme + QString::number(++FPictures);
    FDocument.addResource(QTextDocument::ImageResource, QUrl(Name), Picture);
    if (FPicture.Jpeg || (FKeepPNGBytes && !FPicture.Bitmap))
      FDocument.addResource(QTextDocument::UserResource, EncodedPictureName(Name), FPicture.Data);
    QTextImageFormat Format;
    Format.setName(Name);
    Format.setWidth(Width);
    Format.setHeight(Height);
    FCursor.insertImage(Format);
  }

  static constexpr size_t MaxDepth = 200;
  static constexpr size_t MaxColumns = 63;
  // Cell edges and a row's indent beyond the widest page are damaged: they stop there.
  static constexpr int MaxEdgeTwips = 31680;

  const QByteArray& FRTF;
  QTextDocument& FDocument;
  QTextCursor FCursor;
  const bool FKeepPNGBytes;
  qsizetype FPosition = 0;
  std::vector<TState> FStack;
  size_t FDeeper = 0;
  TState FLast;
  QString FPending;
  int FSkip = 0;
  bool FIgnorable = false;
  int FParagraphs = 0;
  std::map<int, QString> FFonts;
  int FFontNumber = 0;
  QString FFontName;
  std::vector<QColor> FColors;
  int FRed = -1, FGreen = -1, FBlue = -1;
  QString FFieldInstruction;
  TPicture FPicture;
  int FPictures = 0;
  // Lists: the styles of each list's levels by \listid, the \ls numbers that name them, and
  // the list of each \ls and level met so far.
  std::vector<QTextListFormat::Style> FListLevels;
  std::map<int, std::array<QTextListFormat::Style, 9>> FListStyles;
  int FOverrideList = -1;
  std::map<int, int> FOverrides;
  std::map<std::pair<int, int>, QTextList*> FLists;
  // Tables: the row being defined, the open table with its column edges, the row being read.
  std::vector<TCellDef> FRowDef;
  TCellDef FCellDef;
  int FRowLeft = 0;
  int FRowGap = 0;  // twips
  bool FRowHeading = false;
  int FRowWidthType = 0, FRowWidth = 0;
  int FRowSpacing = 0;  // twips on each side of a cell when FRowSpacingTwips
  bool FRowSpacingTwips = false;
  double FTablePercent = 0;
  int FHeadingRows = 0;
  bool FHeadingDone = false;
  bool FBorderOfCell = false;
  bool FBorderOfRow = false;
  // The table's border as its first row gives it.
  QTextFrameFormat::BorderStyle FRowBorderStyle = QTextFrameFormat::BorderStyle_Solid;
  int FRowBorderColor = -1;
  int FRowBack = -1;    // the row's colour, an index in the colour table
  int FTableBack = -1;
  TCellSide FCellSide = csTop;  // the side the border words describe
  QTextTable* FTable = nullptr;
  std::vector<int> FGrid;
  int FTableLeft = 0;
  int FTableGap = 0;
  int FTableSpacing = 0;  // twips between cells
  int FBorder = -1;
  int FRow = 0;
  bool FRowOpen = false;
  std::vector<TRowCell> FCells;
  std::vector<bool> FMergedUp;  // by cell of the row: merged into the cell above
  size_t FCell = 0;
  // Bookmarks: open ones mark the text read, those that marked none stand at the next
  // character.
  QString FBookmarkName;
  std::vector<QString> FBookmarks;
  bool FBookmarkUsed = false;
  std::vector<QString> FPointBookmarks;
};
}

bool RTFToDocument(const QByteArray& RTF, QTextDocument& Document, bool KeepPNGBytes)
{
  const QByteArray Start = RTF.left(64).trimmed();
  if (!Start.startsWith("{\\rtf"))
    return false;
  Document.clear();
  // One edit for the whole read: the document then sorts out its frames and tells its layout
  // and cursors once, at the end, instead of after every piece of text and every table row.
  QTextCursor Edit(&Document);
  Edit.beginEditBlock();
  TReader(RTF, Document, KeepPNGBytes).Run();
  Edit.endEditBlock();
  return true;
}
