#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include "richtext/TableCommands.h"
#include <cmath>
#include <QUrl>
#include <array>
#include <charconv>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "richtext/CheckBoxPictures.h"
#include "richtext/RTFCodec.h"
#include "richtext/RTFUnits.h"
#include "richtext/RaisedText.h"
#include "richtext/RichDocument.h"
#include "richtext/ShiftInHalfPoints.h"

using namespace RTFUnits;

namespace
{
// A table's width when its columns give none: the text width of an A4 page.
constexpr int DefaultTableTwips = 9638;
// A list level's indent, and how far its marker hangs out of it.
constexpr int ListIndentTwips = 720;
constexpr int ListHangTwips = 360;

// Text in RTF: the characters RTF gives a meaning escaped, anything beyond ASCII as "\u" and its
// code. A field's target is written the way the tab's link finder reads it: the code unsigned,
// with a blank before its "?" stand-in.
void AppendText(QByteArray& Out, QStringView Text, bool FieldTarget = false)
{
  // Plain characters go out a stretch at a time: a note is mostly plain text, and a byte
  // appended on its own costs as much as the stretch.
  char Plain[256];
  qsizetype PlainCount = 0;
  const auto FlushPlain = [&Out, &Plain, &PlainCount] {
    Out.append(Plain, PlainCount);
    PlainCount = 0;
  };
  for (const QChar C : Text)
  {
    const char16_t U = C.unicode();
    if (U >= 0x20 && U < 0x80 && U != u'\\' && U != u'{' && U != u'}')
    {
      Plain[PlainCount++] = char(U);
      if (PlainCount == qsizetype(sizeof(Plain)))
        FlushPlain();
      continue;
    }
    if (PlainCount > 0)
      FlushPlain();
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
    else if (U < 0x20 || U == QChar::ObjectReplacementCharacter)
      continue;
    else
    {
      // Written in place: a page of non-Latin text has one of these per character.
      const int Code = FieldTarget ? int(U) : int(int16_t(U));
      char Digits[8];
      const auto Written = std::to_chars(Digits, Digits + sizeof(Digits), Code);
      Out += "\\u";
      Out.append(Digits, Written.ptr - Digits);
      Out += FieldTarget ? " ?" : "?";
    }
  }
  if (PlainCount > 0)
    FlushPlain();
}

QByteArray Number(double Value)
{
  return QByteArray::number(qRound(Value));
}

// The RTF numbering code (\levelnfc) of a list style.
int NumberingCode(QTextListFormat::Style Style)
{
  switch (Style)
  {
  case QTextListFormat::ListDecimal: return 0;
  case QTextListFormat::ListUpperRoman: return 1;
  case QTextListFormat::ListLowerRoman: return 2;
  case QTextListFormat::ListUpperAlpha: return 3;
  case QTextListFormat::ListLowerAlpha: return 4;
  default: return 23;  // a bullet
  }
}

class TWriter
{
public:
  explicit TWriter(const QTextDocument& Document) : FDocument(Document)
  {
    FDefaultFamily = WrittenFamily(Document.defaultFont().family());
    const double Size = Document.defaultFont().pointSizeF();
    FDefaultSize = Size > 0 ? qBound(MinFontSize, Size, MaxFontSize) : 10.0;
  }

  QByteArray Write()
  {
    QByteArray Body;
    WriteFrame(Body, FDocument.rootFrame());
    QByteArray Out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    if (FFonts.isEmpty())
      FFonts << FDefaultFamily;
    for (int I = 0; I < FFonts.size(); ++I)
    {
      Out += "{\\f" + QByteArray::number(I) + "\\fnil ";
      AppendText(Out, FFonts[I]);
      Out += ";}";
    }
    Out += "}\n{\\colortbl ;";
    for (const QRgb Color : FColors)
      Out += "\\red" + QByteArray::number(qRed(Color)) + "\\green" + QByteArray::number(qGreen(Color)) + "\\blue" +
             QByteArray::number(qBlue(Color)) + ';';
    Out += "}\n";
    WriteListTable(Out);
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
    const double Size =
      Format.fontPointSize() > 0 ? qBound(MinFontSize, Format.fontPointSize(), MaxFontSize) : FDefaultSize;
    QByteArray Words = "\\plain \\f" + QByteArray::number(FontIndex(Family.isEmpty() ? FDefaultFamily : Family)) +
                       "\\fs" + Number(Size * 2);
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
    // The raise of a sub- or superscript, in per cent of the text's height, as half-points.
    if (const int Raise = ShiftToHalfPoints(Format.baselineOffset(), Size); Raise != 0)
      Words += (Raise > 0 ? "\\up" : "\\dn") + QByteArray::number(std::abs(Raise));
    if (Format.hasProperty(QTextFormat::ForegroundBrush) && Format.foreground().style() != Qt::NoBrush)
      Words += "\\cf" + QByteArray::number(ColorIndex(Format.foreground().color()));
    if (Format.hasProperty(QTextFormat::BackgroundBrush) && Format.background().style() != Qt::NoBrush &&
        Format.background().color().alpha() > 0)
      Words += "\\highlight" + QByteArray::number(ColorIndex(Format.background().color()));
    return Words;
  }

  // "\pard" and the paragraph's layout; a list item's indents are its level's.
  QByteArray ParagraphWords(const QTextBlock& Block, bool InCell)
  {
    const QTextBlockFormat Format = Block.blockFormat();
    QByteArray Words = "\\pard";
    if (InCell)
      Words += "\\intbl";
    const Qt::Alignment Align = Format.alignment() & Qt::AlignHorizontal_Mask;
    if (Align & Qt::AlignHCenter)
      Words += "\\qc";
    else if (Align & Qt::AlignJustify)
      Words += "\\qj";
    else if (Align & Qt::AlignRight)
      Words += "\\qr";
    if (const QTextList* List = Block.textList())
    {
      const int Level = qBound(0, List->format().indent() - 1, 8);
      FOpenList = ListNumber(List, Level);
      Words += "\\ls" + QByteArray::number(FOpenList) + "\\ilvl" + QByteArray::number(Level) + "\\li" +
               QByteArray::number(ListIndentTwips * (Level + 1)) + "\\fi-" + QByteArray::number(ListHangTwips);
    }
    else
    {
      FOpenList = 0;
      if (Format.leftMargin() > 0)
        Words += "\\li" + Number(Format.leftMargin() * TwipsPerPixel);
      if (Format.textIndent() != 0)
        Words += "\\fi" + Number(Format.textIndent() * TwipsPerPixel);
    }
    if (Format.rightMargin() > 0)
      Words += "\\ri" + Number(Format.rightMargin() * TwipsPerPixel);
    // The space a page adds for raised text is no space of the paragraph's own.
    if (UserTopMargin(Format) > 0)
      Words += "\\sb" + Number(UserTopMargin(Format) * TwipsPerPixel);
    if (Format.bottomMargin() > 0)
      Words += "\\sa" + Number(Format.bottomMargin() * TwipsPerPixel);
    Words += TabWords(Format.tabPositions());
    if (HasHorizontalLine(Format))
      Words += "\\brdrb\\brdrs\\brdrw15";
    return Words;
  }

  // The paragraph's tab stops, each its kind before its position; a left stop has no kind word.
  static QByteArray TabWords(const QList<QTextOption::Tab>& Tabs)
  {
    QByteArray Words;
    int Count = 0;
    for (const QTextOption::Tab& Tab : Tabs)
    {
      const double Twips = Tab.position * TwipsPerPixel;
      if (Twips < 0 || Twips > MaxTabTwips || ++Count > MaxTabStops)
        continue;
      switch (Tab.type)
      {
      case QTextOption::CenterTab: Words += "\\tqc"; break;
      case QTextOption::RightTab: Words += "\\tqr"; break;
      case QTextOption::DelimiterTab: Words += "\\tqdec"; break;
      default: break;
      }
      Words += "\\tx" + Number(Twips);
    }
    return Words;
  }

  // RTF lists are numbered from 1 in the order the document first shows them. A list one
  // level below the item before it joins that item's RTF list as its next level, so that other
  // readers nest it there.
  int ListNumber(const QTextList* List, int Level)
  {
    if (const auto It = FListNumbers.find(List); It != FListNumbers.end())
      return It->second;
    const int Code = NumberingCode(List->format().style());
    int Number = 0;
    if (Level > 0 && FOpenList > 0)
    {
      int& Used = FLists[size_t(FOpenList - 1)][size_t(Level)];
      if (Used < 0 || Used == Code)
      {
        Used = Code;
        Number = FOpenList;
      }
    }
    if (Number == 0)
    {
      FLists.emplace_back();
      FLists.back().fill(-1);
      FLists.back()[size_t(Level)] = Code;
      Number = int(FLists.size());
    }
    FListNumbers.emplace(List, Number);
    return Number;
  }

  // Every list with its nine levels (a level no item uses takes the style of the first one
  // used), each named by an override of its own.
  void WriteListTable(QByteArray& Out) const
  {
    if (FLists.empty())
      return;
    Out += "{\\*\\listtable";
    for (size_t I = 0; I < FLists.size(); ++I)
    {
      int Fill = 23;
      for (const int Code : FLists[I])
        if (Code >= 0)
        {
          Fill = Code;
          break;
        }
      Out += "\n{\\list\\listtemplateid" + QByteArray::number(I + 1) + "\\listhybrid";
      for (int Level = 0; Level < 9; ++Level)
      {
        const int Code = FLists[I][size_t(Level)] >= 0 ? FLists[I][size_t(Level)] : Fill;
        Out += "{\\listlevel\\levelnfc" + QByteArray::number(Code) + "\\levelnfcn" + QByteArray::number(Code) +
               "\\leveljc0\\levelstartat1\\levelfollow0";
        if (Code == 23)
          Out += "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
        else
          Out += "{\\leveltext\\'02\\'0" + QByteArray::number(Level) + ".;}{\\levelnumbers\\'01;}";
        Out += "\\li" + QByteArray::number(ListIndentTwips * (Level + 1)) + "\\fi-" +
               QByteArray::number(ListHangTwips) + "}";
      }
      Out += "\\listid" + QByteArray::number(I + 1) + "}";
    }
    Out += "}\n{\\listoverridetable";
    for (size_t I = 0; I < FLists.size(); ++I)
      Out += "{\\listoverride\\listid" + QByteArray::number(I + 1) + "\\listoverridecount0\\ls" +
             QByteArray::number(I + 1) + "}";
    Out += "}\n";
  }

  // The blocks and tables of a frame in order; a table inside a table's cell is written as
  // its cells' paragraphs.
  void WriteFrame(QByteArray& Out, const QTextFrame* Frame)
  {
    for (auto It = Frame->begin(); !It.atEnd(); ++It)
    {
      if (const QTextFrame* Child = It.currentFrame())
      {
        if (const auto* Table = qobject_cast<const QTextTable*>(Child))
          WriteTable(Out, *Table);
        else
          WriteFrame(Out, Child);
      }
      else
        WriteBlock(Out, It.currentBlock(), false, "\\par\n");
    }
  }

  static void CollectBlocks(const QTextFrame::iterator& Begin, std::vector<QTextBlock>& Blocks)
  {
    for (auto It = Begin; !It.atEnd(); ++It)
    {
      if (const QTextFrame* Child = It.currentFrame())
      {
        if (const auto* Table = qobject_cast<const QTextTable*>(Child))
        {
          for (int Row = 0; Row < Table->rows(); ++Row)
            for (int Column = 0; Column < Table->columns(); ++Column)
              if (const QTextTableCell Cell = Table->cellAt(Row, Column); Cell.row() == Row && Cell.column() == Column)
                CollectBlocks(Cell.begin(), Blocks);
        }
        else
          CollectBlocks(Child->begin(), Blocks);
      }
      else
        Blocks.push_back(It.currentBlock());
    }
  }

  // The right edges of the columns of a table that takes a share of the page, Whole twips wide:
  // columns given in per cent take their shares; otherwise their widths weigh, a column of no
  // width as much as the average. Shares are added up before rounding, so that edges read back
  // as shares are written again as themselves.
  static std::vector<int> ShareEdges(const QList<QTextLength>& Widths, int Columns, int Whole)
  {
    std::vector<double> Weights;
    bool AllShares = true;
    double Fixed = 0;
    int FixedCount = 0;
    for (int Column = 0; Column < Columns; ++Column)
    {
      const QTextLength Width = Column < Widths.size() ? Widths[Column] : QTextLength();
      AllShares = AllShares && Width.type() == QTextLength::PercentageLength && Width.rawValue() > 0;
      if (Width.type() == QTextLength::FixedLength && Width.rawValue() > 0)
      {
        Fixed += Width.rawValue();
        ++FixedCount;
      }
    }
    const double Average = FixedCount > 0 ? Fixed / FixedCount : 1;
    for (int Column = 0; Column < Columns; ++Column)
    {
      const QTextLength Width = Column < Widths.size() ? Widths[Column] : QTextLength();
      const bool Given = Width.rawValue() > 0 && (AllShares ? Width.type() == QTextLength::PercentageLength
                                                             : Width.type() == QTextLength::FixedLength);
      Weights.push_back(Given ? Width.rawValue() : Average);
    }
    double Total = 0;
    for (const double Weight : Weights)
      Total += Weight;
    std::vector<int> Edges;
    double Sum = 0;
    int Edge = 0;
    for (const double Weight : Weights)
    {
      Sum += Weight;
      Edge = qMax(Edge + 1, int(std::lround(Whole * Sum / Total)));
      Edges.push_back(Edge);
    }
    return Edges;
  }

  // A row at a time: the row's cells with their right edges, then their paragraphs. A cell
  // spanning columns is one wider cell; one spanning rows is the first of cells merged
  // upwards, one in each row.
  void WriteTable(QByteArray& Out, const QTextTable& Table)
  {
    const QTextTableFormat Format = Table.format();
    const QList<QTextLength> Widths = Format.columnWidthConstraints();
    const QTextLength TableWidth = Format.width();
    const bool Share = TableWidth.type() == QTextLength::PercentageLength && TableWidth.rawValue() > 0;
    std::vector<int> Edges;
    if (Share)
      Edges = ShareEdges(Widths, Table.columns(), qRound(DefaultTableTwips * qMin(100.0, TableWidth.rawValue()) / 100));
    else
    {
      int Edge = 0;
      for (int Column = 0; Column < Table.columns(); ++Column)
      {
        const QTextLength Width = Column < Widths.size() ? Widths[Column] : QTextLength();
        int Twips = DefaultTableTwips / qMax(1, Table.columns());
        if (Width.type() == QTextLength::FixedLength && Width.rawValue() > 0)
          Twips = qRound(Width.rawValue() * TwipsPerPixel);
        else if (Width.type() == QTextLength::PercentageLength && Width.rawValue() > 0)
          Twips = qRound(DefaultTableTwips * Width.rawValue() / 100);
        Edge += qMax(1, Twips);
        Edges.push_back(Edge);
      }
    }
    const QByteArray Percent = Share
                                 ? "\\trftsWidth2\\trwWidth" + QByteArray::number(qRound(qMin(100.0, TableWidth.rawValue()) * 50))
                                 : QByteArray();
    const int Border = Format.border() > 0 && Format.borderStyle() != QTextFrameFormat::BorderStyle_None
                         ? qMax(1, qRound(Format.border() * TwipsPerPixel))
                         : 0;
    // A sunken or raised border, or one of a colour chosen for the table, is given as the rows'
    // border too; the cells' sides take its look.
    const QByteArray Look = Format.borderStyle() == QTextFrameFormat::BorderStyle_Inset    ? "\\brdrinset"
                            : Format.borderStyle() == QTextFrameFormat::BorderStyle_Outset ? "\\brdroutset"
                                                                                           : "\\brdrs";
    QByteArray RowBorder;
    const QColor TableColor = TableBorderColor(Format);
    if (Border > 0 && (Look != "\\brdrs" || TableColor.isValid()))
    {
      const QByteArray Color =
        TableColor.isValid() ? "\\brdrcf" + QByteArray::number(ColorIndex(TableColor)) : QByteArray();
      for (const char* Side : {"t", "l", "b", "r"})
        RowBorder += QByteArray("\\trbrdr") + Side + Look + "\\brdrw" + QByteArray::number(Border) + Color;
    }
    // The table's colour, behind every cell of its own colour or none.
    QByteArray RowBack;
    if (Format.hasProperty(QTextFormat::BackgroundBrush) && Format.background().style() == Qt::SolidPattern)
      RowBack = "\\trcbpat" + QByteArray::number(ColorIndex(Format.background().color()));
    // Cells apart from each other: half the space on each side of every cell.
    QByteArray Spacing;
    if (!Format.borderCollapse() && Format.cellSpacing() > 0)
    {
      const QByteArray Half = QByteArray::number(qMax(1, qRound(Format.cellSpacing() * TwipsPerPixel / 2)));
      for (const char* Side : {"l", "t", "r", "b"})
        Spacing += QByteArray("\\trspd") + Side + Half + "\\trspdf" + Side + '3';
    }
    for (int Row = 0; Row < Table.rows(); ++Row)
    {
      QByteArray Cells;
      std::vector<QTextTableCell> Written;
      Out += "\\trowd\\trgaph" + Number(Format.cellPadding() * TwipsPerPixel) + "\\trleft0";
      if (Row < Format.headerRowCount())
        Out += "\\trhdr";
      Out += Percent + Spacing + RowBorder + RowBack;
      for (int Column = 0; Column < Table.columns();)
      {
        const QTextTableCell Cell = Table.cellAt(Row, Column);
        if (!Cell.isValid())
          break;
        const int Span = qMax(1, Cell.column() + Cell.columnSpan() - Column);
        if (Cell.rowSpan() > 1)
          Out += Cell.row() == Row ? "\\clvmgf" : "\\clvmrg";
        if (Cell.row() == Row)
        {
          const QTextCharFormat CellFormat = Cell.format();
          if (CellFormat.hasProperty(QTextFormat::BackgroundBrush) && CellFormat.background().style() != Qt::NoBrush)
            Out += "\\clcbpat" + QByteArray::number(ColorIndex(CellFormat.background().color()));
          switch (CellFormat.verticalAlignment())
          {
          case QTextCharFormat::AlignTop: Out += "\\clvertalt"; break;
          case QTextCharFormat::AlignMiddle: Out += "\\clvertalc"; break;
          case QTextCharFormat::AlignBottom: Out += "\\clvertalb"; break;
          default: break;
          }
        }
        if (Border > 0)
        {
          const std::array<bool, 4> Visible = CellVisibleSides(Cell);
          // A cell without a colour of its own follows the table's.
          const QColor Color = CellBorderColor(Cell);
          const QByteArray OwnColor =
            Color.isValid() ? "\\brdrcf" + QByteArray::number(ColorIndex(Color)) : QByteArray();
          const std::pair<const char*, TCellSide> Sides[] = {{"t", csTop}, {"l", csLeft}, {"b", csBottom}, {"r", csRight}};
          for (const auto& [Side, Index] : Sides)
            Out += QByteArray("\\clbrdr") + Side +
                   (Visible[size_t(Index)] ? Look + "\\brdrw" + QByteArray::number(Border) + OwnColor
                                           : QByteArray("\\brdrnone"));
        }
        Out += "\\cellx" + QByteArray::number(Edges[size_t(qMin(Column + Span, Table.columns()) - 1)]);
        Written.push_back(Cell.row() == Row ? Cell : QTextTableCell());
        Column += Span;
      }
      Out += '\n';
      for (const QTextTableCell& Cell : Written)
      {
        std::vector<QTextBlock> Blocks;
        if (Cell.isValid())
          CollectBlocks(Cell.begin(), Blocks);
        if (Blocks.empty())
          Out += "\\pard\\intbl\\cell\n";
        for (size_t I = 0; I < Blocks.size(); ++I)
          WriteBlock(Out, Blocks[I], true, I + 1 < Blocks.size() ? "\\par\n" : "\\cell\n");
      }
      Out += "\\row\n";
    }
  }

  void WriteBlock(QByteArray& Out, const QTextBlock& Block, bool InCell, const char* End)
  {
    Out += ParagraphWords(Block, InCell);
    // A list item's marker as text for readers without lists.
    if (const QTextList* List = Block.textList())
    {
      Out += "{\\listtext" + CharWords(Block.charFormat()) + ' ';
      const QTextListFormat::Style Style = List->format().style();
      if (NumberingCode(Style) == 23)
        Out += "\\u8226?";
      else
        AppendText(Out, List->itemText(Block));
      Out += "\\tab}";
    }
    QString Href;
    QStringList OpenBookmarks;
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextFragment Fragment = It.fragment();
      const QTextCharFormat Format = Fragment.charFormat();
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
          Target.replace(u'"', QStringLiteral("%22")).replace(u'\\', QStringLiteral("\\\\"));
          Out += "{\\field{\\*\\fldinst HYPERLINK \"";
          AppendText(Out, Target, true);
          Out += "\"}{\\fldrslt ";
        }
      }
      // An anchor over runs of several formats is one bookmark.
      QStringList Bookmarks;
      for (const QString& Name : Format.anchorNames())
        if (!Name.isEmpty())
          Bookmarks << ValidBookmarkName(Name);
      if (Bookmarks != OpenBookmarks)
      {
        WriteBookmarks(Out, "bkmkend", OpenBookmarks);
        WriteBookmarks(Out, "bkmkstart", Bookmarks);
        OpenBookmarks = Bookmarks;
      }
      if (Format.isImageFormat())
        for (int I = 0; I < Fragment.length(); ++I)
          WritePicture(Out, Format.toImageFormat());
      else if (IsCheckBoxFormat(Format))
        for (int I = 0; I < Fragment.length(); ++I)
          Out += CheckBoxPictureRTF(Format.boolProperty(rpCheckBoxChecked));
      else
      {
        // Runs of one format share its words; the tables they name are filled on first use.
        auto Words = FCharWordsByFormat.find(Fragment.charFormatIndex());
        if (Words == FCharWordsByFormat.end())
          Words = FCharWordsByFormat.emplace(Fragment.charFormatIndex(), CharWords(Format) + ' ').first;
        Out += Words->second;
        AppendText(Out, Fragment.text());
      }
    }
    WriteBookmarks(Out, "bkmkend", OpenBookmarks);
    if (!Href.isEmpty())
      Out += "}}";
    Out += End;
  }

  static void WriteBookmarks(QByteArray& Out, const char* Word, const QStringList& Names)
  {
    for (const QString& Name : Names)
    {
      Out += QByteArray("{\\*\\") + Word + ' ';
      AppendText(Out, Name);
      Out += '}';
    }
  }

  // A picture as PNG, or as the JPEG it came in; one over the largest side written is scaled
  // down to it, its display size unchanged.
  void WritePicture(QByteArray& Out, const QTextImageFormat& Format)
  {
    const QUrl Name(Format.name());
    QImage Picture = FDocument.resource(QTextDocument::ImageResource, Name).value<QImage>();
    if (Picture.isNull())
      return;
    QByteArray Data = FDocument.resource(QTextDocument::UserResource, EncodedPictureName(Format.name())).toByteArray();
    bool Jpeg = Data.startsWith("\xFF\xD8");
    if (Jpeg)
    {
      // The bytes kept serve only while they still are the picture.
      QBuffer Buffer(&Data);
      Buffer.open(QIODevice::ReadOnly);
      if (QImageReader(&Buffer).size() != Picture.size())
        Data.clear();
    }
    else
      Data.clear();
    if (Picture.width() > MaxWrittenSide || Picture.height() > MaxWrittenSide)
    {
      const double Factor = qMax(Picture.width(), Picture.height()) / double(MaxWrittenSide);
      Picture = Picture.scaled(qMax(1, qRound(Picture.width() / Factor)), qMax(1, qRound(Picture.height() / Factor)),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      Data.clear();
    }
    if (Data.isEmpty())
    {
      QBuffer Buffer(&Data);
      Buffer.open(QIODevice::WriteOnly);
      if (!Picture.save(&Buffer, Jpeg ? "JPEG" : "PNG", Jpeg ? 90 : -1))
        return;
    }
    const double Width = Format.width() > 0 ? Format.width() : Picture.width();
    const double Height = Format.height() > 0 ? Format.height() : Picture.height();
    Out += QByteArray("{\\pict") + (Jpeg ? "\\jpegblip" : "\\pngblip") + "\\picw" +
           QByteArray::number(Picture.width()) + "\\pich" + QByteArray::number(Picture.height()) + "\\picwgoal" +
           Number(Width * TwipsPerPixel) + "\\pichgoal" + Number(Height * TwipsPerPixel) + '\n';
    const QByteArray Hex = Data.toHex();
    for (qsizetype I = 0; I < Hex.size(); I += 128)
      Out += Hex.mid(I, 128) + '\n';
    Out += '}';
  }

  const QTextDocument& FDocument;
  QString FDefaultFamily;
  double FDefaultSize;
  QStringList FFonts;
  QList<QRgb> FColors;
  std::map<const QTextList*, int> FListNumbers;
  std::unordered_map<int, QByteArray> FCharWordsByFormat;  // by the document's format index
  std::vector<std::array<int, 9>> FLists;  // numbering codes by level; -1 unused
  int FOpenList = 0;                       // the RTF list of the paragraph before, 0 after one outside lists
};
}

QByteArray DocumentToRTF(const QTextDocument& Document)
{
  return TWriter(Document).Write();
}

QString ValidBookmarkName(const QString& Name)
{
  QString Valid;
  for (const QChar C : Name)
  {
    if (Valid.size() >= 40)
      break;
    Valid += C.isLetterOrNumber() || C == u'_' ? C : QChar(u'_');
  }
  return Valid.isEmpty() ? QStringLiteral("_") : Valid;
}
