#include "mail/html/PrintPages.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/core/PrintDocument.h"
#include "mail/html/PdfJoin.h"

namespace
{
bool IsVoidElement(QStringView Name)
{
  static const char* const Void[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                     "input", "link", "meta", "param", "source", "track", "wbr"};
  for (const char* Each : Void)
    if (Name == QLatin1String(Each))
      return true;
  return false;
}

// Where the rows of a table section lie in the print HTML: the tags that open the body, the
// table and the section, and each row from its start tag to the end of its end tag.
struct TRowRun
{
  qsizetype BodyTagEnd = -1;
  qsizetype TableTag = -1, TableTagEnd = -1;
  qsizetype SectionTag = -1, SectionTagEnd = -1;
  QString SectionName;
  std::vector<std::pair<qsizetype, qsizetype>> Rows;
  bool SpansRows = false;

  qsizetype Size() const { return Rows.empty() ? 0 : Rows.back().second - Rows.front().first; }
};

// The row runs of the tables that are children of the body, read with the few rules our own
// writer's output keeps to. False for anything else (an unclosed or stray tag), which is then
// printed as one part.
bool ReadRowRuns(const QString& HTML, std::vector<TRowRun>& Runs)
{
  std::vector<QStringView> Open;
  qsizetype BodyTagEnd = -1;
  qsizetype TableTag = -1, TableTagEnd = -1;
  const qsizetype Size = HTML.size();
  for (qsizetype At = HTML.indexOf(u'<'); At >= 0 && At < Size; At = HTML.indexOf(u'<', At))
  {
    if (QStringView(HTML).mid(At, 4) == u"<!--")
    {
      const qsizetype End = HTML.indexOf(QLatin1String("-->"), At + 4);
      if (End < 0)
        return false;
      At = End + 3;
      continue;
    }
    const qsizetype TagEnd = HTML.indexOf(u'>', At);
    if (TagEnd < 0)
      return false;
    const bool Closing = At + 1 < Size && HTML[At + 1] == u'/';
    qsizetype NameEnd = At + (Closing ? 2 : 1);
    while (NameEnd < TagEnd && !HTML[NameEnd].isSpace() && HTML[NameEnd] != u'/')
      ++NameEnd;
    const QStringView Name = QStringView(HTML).mid(At + (Closing ? 2 : 1), NameEnd - At - (Closing ? 2 : 1));
    const qsizetype Next = TagEnd + 1;
    const size_t Depth = Open.size();
    // The rows' level: html, body, table, section.
    const bool InSection = Depth == 4 && Open[1] == u"body" && Open[2] == u"table";
    if (Closing)
    {
      if (Open.empty() || Open.back() != Name)
        return false;
      Open.pop_back();
      if (Depth == 5 && Name == u"tr" && Open[1] == u"body" && Open[2] == u"table" && !Runs.empty() &&
          !Runs.back().Rows.empty())
        Runs.back().Rows.back().second = Next;
      At = Next;
      continue;
    }
    if (Name == u"td" || Name == u"th")
    {
      if (!Runs.empty() && QStringView(HTML).mid(At, TagEnd - At).contains(QLatin1String(" rowspan=\"")))
        Runs.back().SpansRows = true;
    }
    if (!IsVoidElement(Name))
      Open.push_back(Name);
    if (Name == u"body" && Depth == 1)
      BodyTagEnd = Next;
    else if (Name == u"table" && Depth == 2 && Open[1] == u"body")
    {
      TableTag = At;
      TableTagEnd = Next;
    }
    else if (Depth == 3 && Open[1] == u"body" && Open[2] == u"table" && Name != u"col" && Name != u"colgroup" &&
             Name != u"caption")
    {
      TRowRun Run;
      Run.BodyTagEnd = BodyTagEnd;
      Run.TableTag = TableTag;
      Run.TableTagEnd = TableTagEnd;
      Run.SectionTag = At;
      Run.SectionTagEnd = Next;
      Run.SectionName = Name.toString();
      Runs.push_back(std::move(Run));
    }
    else if (InSection && Name == u"tr" && !Runs.empty())
      Runs.back().Rows.emplace_back(At, -1);
    if (Name == u"style" || Name == u"title")
    {
      // Their text is taken as it stands.
      const qsizetype End = HTML.indexOf(QStringLiteral("</") + Name.toString(), Next);
      if (End < 0)
        return false;
      At = End;
      continue;
    }
    At = Next;
  }
  if (!Open.empty())
    return false;
  for (const TRowRun& Run : Runs)
    for (const auto& Row : Run.Rows)
      if (Row.second < 0)
        return false;
  return true;
}

// A block of more than one line, where its layout lies in the part and where its first line
// ends and its last one ends.
struct TPartBlock
{
  QTextBlock Block;
  QPointF Position;
  qreal FirstBottom = 0, Bottom = 0;
};

// The blocks' lines of a laid out part, top and bottom, in the coordinates of all parts, and the
// part's blocks of more than one line, in its own coordinates, by the end of their first line.
void AddLines(QTextDocument& Document, qreal Offset, qreal From, qreal To, std::vector<std::pair<qreal, qreal>>& Lines,
              std::vector<TPartBlock>& Blocks)
{
  QAbstractTextDocumentLayout* Layout = Document.documentLayout();
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
  {
    const QTextLayout* Text = Block.layout();
    if (!Text || Text->lineCount() == 0)
      continue;
    const QPointF Position = Layout->blockBoundingRect(Block).topLeft() - Text->boundingRect().topLeft();
    bool Shown = false;
    for (int I = 0; I < Text->lineCount(); ++I)
    {
      const QTextLine Line = Text->lineAt(I);
      const qreal LineTop = Position.y() + Line.y() + Offset;
      if (LineTop >= From && LineTop < To)
      {
        Lines.emplace_back(LineTop, LineTop + Line.height());
        Shown = true;
      }
    }
    if (Shown && Text->lineCount() > 1)
    {
      const QTextLine First = Text->lineAt(0), Last = Text->lineAt(Text->lineCount() - 1);
      Blocks.push_back({Block, Position, Position.y() + First.y() + First.height(),
                        Position.y() + Last.y() + Last.height()});
    }
  }
  std::sort(Blocks.begin(), Blocks.end(),
            [](const TPartBlock& A, const TPartBlock& B) { return A.FirstBottom < B.FirstBottom; });
}

// Paints the part of a laid out document between Top and Bottom, in its coordinates, with the
// painter's origin at the document's.
//
// The layout's own painting also writes the last line above the area of a block that reaches
// into it: not seen, as it lies outside the clip, but text extraction, search and copy find
// that line on both pages. Such blocks are hidden while the layout paints, and their lines on
// the page are painted here.
void PaintPartArea(QTextDocument& Document, const std::vector<TPartBlock>& Blocks, qreal Tallest, QPainter& Painter,
                   qreal Top, qreal Bottom)
{
  // A line that only touches the area is on the page beside it.
  constexpr qreal Touch = 1;
  const QRectF Area(0, Top + Touch, Document.textWidth(), Bottom - Top - 2 * Touch);
  std::vector<const TPartBlock*> Across;
  auto Each = std::upper_bound(Blocks.begin(), Blocks.end(), Area.top(),
                               [](qreal Y, const TPartBlock& Block) { return Y < Block.FirstBottom; });
  while (Each != Blocks.begin())
  {
    --Each;
    if (Each->FirstBottom < Area.top() - Tallest)
      break;
    if (Each->Bottom > Area.top())
      Across.push_back(&*Each);
  }
  for (const TPartBlock* Block : Across)
    QTextBlock(Block->Block).setVisible(false);
  QAbstractTextDocumentLayout::PaintContext Context;
  Context.clip = Area;
  Document.documentLayout()->draw(&Painter, Context);
  for (const TPartBlock* Block : Across)
  {
    QTextBlock(Block->Block).setVisible(true);
    const QTextLayout* Text = Block->Block.layout();
    const QBrush Background = Block->Block.blockFormat().background();
    if (Background.style() != Qt::NoBrush)
      Painter.fillRect(Text->boundingRect().translated(Block->Position), Background);
    Painter.setPen(Context.palette.color(QPalette::Text));
    for (int I = 0; I < Text->lineCount(); ++I)
    {
      const QTextLine Line = Text->lineAt(I);
      const qreal LineTop = Block->Position.y() + Line.y();
      if (LineTop < Area.bottom() && LineTop + Line.height() > Area.top())
        Line.draw(&Painter, Block->Position);
    }
  }
}

QTextTable* FirstTable(QTextDocument& Document)
{
  for (QTextFrame* Frame : Document.rootFrame()->childFrames())
    if (auto* Table = qobject_cast<QTextTable*>(Frame))
      return Table;
  return nullptr;
}

QTextTable* LastTable(QTextDocument& Document)
{
  const QList<QTextFrame*> Frames = Document.rootFrame()->childFrames();
  for (auto Frame = Frames.rbegin(); Frame != Frames.rend(); ++Frame)
    if (auto* Table = qobject_cast<QTextTable*>(*Frame))
      return Table;
  return nullptr;
}

// The top of a row's first lines and the bottom of its last ones.
std::pair<qreal, qreal> RowLines(QTextDocument& Document, QTextTable& Table, int Row)
{
  QAbstractTextDocumentLayout* Layout = Document.documentLayout();
  qreal Top = std::numeric_limits<qreal>::max(), Bottom = std::numeric_limits<qreal>::lowest();
  for (int Column = 0; Column < Table.columns(); ++Column)
  {
    const QTextTableCell Cell = Table.cellAt(Row, Column);
    if (!Cell.isValid())
      continue;
    Top = std::min(Top, Layout->blockBoundingRect(Cell.firstCursorPosition().block()).top());
    Bottom = std::max(Bottom, Layout->blockBoundingRect(Cell.lastCursorPosition().block()).bottom());
  }
  return {Top, Bottom};
}

// Threads that lay parts out and then stay until the parts are gone: the fonts a thread's
// layout holds belong to that thread and go when it ends. They work in rounds: each round runs
// one piece of work on every thread, the calling one too.
class TPartWorkers
{
public:
  explicit TPartWorkers(int Count)
  {
    for (int I = 0; I < Count; ++I)
    {
      FThreads.emplace_back(QThread::create([this] { Serve(); }));
      FThreads.back()->start();
    }
  }
  TPartWorkers(const TPartWorkers&) = delete;
  TPartWorkers& operator=(const TPartWorkers&) = delete;

  ~TPartWorkers()
  {
    {
      const std::lock_guard Lock(FMutex);
      FRelease = true;
    }
    FChanged.notify_all();
    for (auto& Thread : FThreads)
      Thread->wait();
  }

  void Run(const std::function<void()>& Work)
  {
    {
      const std::lock_guard Lock(FMutex);
      FWork = Work;
      FDone = 0;
      ++FRound;
    }
    FChanged.notify_all();
    Work();
    std::unique_lock Lock(FMutex);
    FChanged.wait(Lock, [this] { return FDone == int(FThreads.size()); });
  }

private:
  void Serve()
  {
    int Round = 0;
    std::unique_lock Lock(FMutex);
    for (;;)
    {
      FChanged.wait(Lock, [&] { return FRelease || FRound != Round; });
      if (FRelease)
        return;
      Round = FRound;
      const std::function<void()> Work = FWork;
      Lock.unlock();
      Work();
      Lock.lock();
      ++FDone;
      FChanged.notify_all();
    }
  }

  std::vector<std::unique_ptr<QThread>> FThreads;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::function<void()> FWork;
  int FRound = 0;
  int FDone = 0;
  bool FRelease = false;
};

// The width of each column of a table as its layout gave it (padding included, in the device's
// units, as a fixed width constraint takes it), measured on the cells of the rows from Row on
// in Step; a column whose width cannot be read from there is left variable.
QList<QTextLength> ColumnWidths(QTextDocument& Document, QTextTable& Table, int Row, int Step, qreal DeviceScale)
{
  QList<QTextLength> Widths(Table.columns());
  QAbstractTextDocumentLayout* Layout = Document.documentLayout();
  const qreal TablePadding = Table.format().cellPadding();
  for (int Column = 0; Column < Table.columns(); ++Column)
    for (int Each = Row, Tried = 0; Each >= 0 && Each < Table.rows() && Tried < 50; Each += Step, ++Tried)
    {
      const QTextTableCell Cell = Table.cellAt(Each, Column);
      if (!Cell.isValid() || Cell.columnSpan() != 1)
        continue;
      // The first block's lines are as wide as the cell within its padding, unless the block
      // has margins of its own.
      const QTextBlock Block = Cell.firstCursorPosition().block();
      const QTextBlockFormat Format = Block.blockFormat();
      if (!Block.layout() || Block.layout()->lineCount() == 0 || Format.leftMargin() != 0 ||
          Format.rightMargin() != 0 || Format.indent() != 0 || Format.textIndent() != 0)
        continue;
      const QTextFormat CellFormat = Cell.format();
      const auto Padding = [&](QTextFormat::Property Side) {
        return CellFormat.hasProperty(Side) ? CellFormat.doubleProperty(Side) : TablePadding;
      };
      const qreal Width = Layout->blockBoundingRect(Block).width() / DeviceScale +
                          Padding(QTextFormat::TableCellLeftPadding) + Padding(QTextFormat::TableCellRightPadding);
      Widths[Column] = QTextLength(QTextLength::FixedLength, Width);
      break;
    }
  return Widths;
}

bool SameWidths(const QList<QTextLength>& A, const QList<QTextLength>& B, qreal DeviceScale)
{
  if (A.size() != B.size())
    return false;
  for (qsizetype I = 0; I < A.size(); ++I)
    if (A[I].type() != B[I].type() || std::abs(A[I].rawValue() - B[I].rawValue()) * DeviceScale > 1)
      return false;
  return true;
}
}

QStringList PrintParts(const QString& HTML, qsizetype PartChars)
{
  std::vector<TRowRun> Runs;
  if (HTML.size() <= PartChars || !ReadRowRuns(HTML, Runs))
    return {HTML};
  const auto Largest =
    std::max_element(Runs.begin(), Runs.end(), [](const TRowRun& A, const TRowRun& B) { return A.Size() < B.Size(); });
  if (Largest == Runs.end() || Largest->SpansRows || Largest->BodyTagEnd < 0 || Largest->TableTag < 0 ||
      Largest->Size() <= PartChars)
    return {HTML};
  const TRowRun& Run = *Largest;
  // Cut after the first row that reaches each part's size; a part's lead row is the one before.
  std::vector<size_t> Cuts;
  qsizetype PartStart = Run.Rows.front().first;
  for (size_t I = 0; I + 1 < Run.Rows.size(); ++I)
    if (Run.Rows[I].second - PartStart >= PartChars)
    {
      Cuts.push_back(I + 1);
      PartStart = Run.Rows[I + 1].first;
    }
  if (Cuts.empty())
    return {HTML};
  const QString Opening = HTML.left(Run.BodyTagEnd) + HTML.mid(Run.TableTag, Run.TableTagEnd - Run.TableTag) +
                          HTML.mid(Run.SectionTag, Run.SectionTagEnd - Run.SectionTag);
  const QString Closing = QStringLiteral("</") + Run.SectionName + QStringLiteral("></table></body></html>");
  QStringList Parts;
  Parts << HTML.left(Run.Rows[Cuts.front()].first) + Closing;
  for (size_t I = 0; I < Cuts.size(); ++I)
  {
    const qsizetype From = Run.Rows[Cuts[I] - 1].first;
    if (I + 1 < Cuts.size())
      Parts << Opening + HTML.mid(From, Run.Rows[Cuts[I + 1]].first - From) + Closing;
    else
      Parts << Opening + HTML.mid(From);
  }
  return Parts;
}

namespace
{
// The parts laid out side by side, placed one after the other, and cut into pages.
class TLaidOutParts
{
public:
  TLaidOutParts(const QStringList& Parts, QPaintDevice& Device, qreal Width, qreal PageHeight);

  int PageCount() const { return int(FPages.size()); }
  // The parts whose lines are on a page, the first and the last.
  std::pair<int, int> PartsOn(int Page) const;
  // Paints a page with the painter at its origin. Only one thread at a time may paint a part.
  void PaintPage(QPainter& Painter, int Page) const;
  TPartWorkers& Workers() { return FWorkers; }

private:
  // A thread a part: there are about twice as many parts as cores, which evens out parts that
  // take longer than others. Declared first, so that the parts go before the threads whose
  // fonts they use.
  TPartWorkers FWorkers;
  std::vector<std::unique_ptr<TPrintDocument>> FDocuments;
  qreal FWidth;
  // Each part's place, and where it starts to paint.
  std::vector<qreal> FOffsets, FStarts;
  std::vector<std::vector<TPartBlock>> FBlocks;
  std::vector<qreal> FTallest;
  // Each page's top and bottom.
  std::vector<std::pair<qreal, qreal>> FPages;
};

TLaidOutParts::TLaidOutParts(const QStringList& Parts, QPaintDevice& Device, qreal Width, qreal PageHeight)
  : FWorkers(int(Parts.size()) - 1), FWidth(Width)
{
  const int Count = int(Parts.size());
  QThread* Home = QThread::currentThread();
  std::vector<std::unique_ptr<TPrintDocument>>& Documents = FDocuments;
  Documents.resize(static_cast<size_t>(Count));
  std::vector<QThread*> LaidOutBy(static_cast<size_t>(Count), nullptr);
  std::atomic<int> NextPart{0};
  FWorkers.Run([&] {
    for (int I = NextPart++; I < Count; I = NextPart++)
    {
      auto Document = std::make_unique<TPrintDocument>();
      // Laid out while it is read: that is faster than reading it first and laying it out then.
      Document->SkipBlankPictures();
      Document->documentLayout()->setPaintDevice(&Device);
      Document->setTextWidth(Width);
      Document->setHtml(Parts[I]);
      // The parts meet without the document's margin between them.
      QTextFrameFormat Root = Document->rootFrame()->frameFormat();
      if (I > 0)
        Root.setTopMargin(0);
      if (I + 1 < Count)
        Root.setBottomMargin(0);
      Document->rootFrame()->setFrameFormat(Root);
      Document->documentLayout()->documentSize();
      Documents[size_t(I)] = std::move(Document);
      LaidOutBy[size_t(I)] = QThread::currentThread();
    }
  });

  // A table whose columns size themselves by their content would size them by each part's rows:
  // the other parts take the first part's widths, so that the columns stay where they are from
  // page to page. Each part is laid out again by the thread that laid it out.
  const qreal DeviceScale = Device.logicalDpiY() / 96.0;
  QList<QTextLength> FirstWidths;
  if (QTextTable* Table = LastTable(*Documents.front()))
    FirstWidths = ColumnWidths(*Documents.front(), *Table, Table->rows() - 1, -1, DeviceScale);
  FWorkers.Run([&] {
    for (int I = 0; I < Count; ++I)
    {
      if (LaidOutBy[size_t(I)] != QThread::currentThread())
        continue;
      QTextDocument& Part = *Documents[size_t(I)];
      QTextTable* Table = I > 0 ? FirstTable(Part) : nullptr;
      if (Table && Table->columns() == FirstWidths.size() &&
          !SameWidths(ColumnWidths(Part, *Table, 0, 1, DeviceScale), FirstWidths, DeviceScale))
      {
        QTextTableFormat Format = Table->format();
        Format.setColumnWidthConstraints(FirstWidths);
        Table->setFormat(Format);
        Part.documentLayout()->documentSize();
      }
      Part.moveToThread(Home);
    }
  });

  // Each part's place: its lead row where the same row lies in the part before. A part paints
  // from the middle of the gap after its lead row to the same place in the next part.
  std::vector<qreal>& Offsets = FOffsets;
  std::vector<qreal>& Starts = FStarts;
  Offsets.assign(size_t(Count), 0);
  Starts.assign(size_t(Count) + 1, 0);
  Starts[0] = std::numeric_limits<qreal>::lowest();
  for (int I = 1; I < Count; ++I)
  {
    QTextDocument& Before = *Documents[size_t(I - 1)];
    QTextDocument& Part = *Documents[size_t(I)];
    // The cut table is the last one of the part before (the first part holds what comes
    // before it too) and the first one of the next (the last part holds what follows it).
    QTextTable* BeforeTable = LastTable(Before);
    QTextTable* Table = FirstTable(Part);
    qreal Start = Offsets[size_t(I - 1)] + Before.size().height();
    if (BeforeTable && Table && Table->rows() > 1)
    {
      const auto Lead = RowLines(Part, *Table, 0);
      const auto Next = RowLines(Part, *Table, 1);
      const auto Same = RowLines(Before, *BeforeTable, BeforeTable->rows() - 1);
      Offsets[size_t(I)] = Offsets[size_t(I - 1)] + Same.first - Lead.first;
      Start = Offsets[size_t(I)] + (Lead.second + Next.first) / 2;
    }
    else
      Offsets[size_t(I)] = Start;
    Starts[size_t(I)] = Start;
  }
  const qreal End = Offsets.back() + Documents.back()->size().height();
  Starts[size_t(Count)] = std::numeric_limits<qreal>::max();

  std::vector<std::pair<qreal, qreal>> Lines;
  std::vector<std::vector<TPartBlock>>& Blocks = FBlocks;
  std::vector<qreal>& Tallest = FTallest;
  Blocks.resize(static_cast<size_t>(Count));
  Tallest.assign(static_cast<size_t>(Count), 0);
  for (int I = 0; I < Count; ++I)
  {
    AddLines(*Documents[size_t(I)], Offsets[size_t(I)], Starts[size_t(I)], Starts[size_t(I) + 1], Lines,
             Blocks[size_t(I)]);
    for (const TPartBlock& Block : Blocks[size_t(I)])
      Tallest[size_t(I)] = std::max(Tallest[size_t(I)], Block.Bottom - Block.FirstBottom);
  }
  std::sort(Lines.begin(), Lines.end());
  // Lines side by side (table cells) overlap: the spans no page end may fall into.
  std::vector<std::pair<qreal, qreal>> Spans;
  for (const auto& Line : Lines)
    if (!Spans.empty() && Line.first < Spans.back().second)
      Spans.back().second = std::max(Spans.back().second, Line.second);
    else
      Spans.push_back(Line);

  for (qreal Top = 0; Top < End;)
  {
    qreal Bottom = Top + PageHeight;
    // A page ends above the line it would cut, unless that line is higher than the page.
    auto Cut = std::upper_bound(Spans.begin(), Spans.end(), Bottom,
                                [](qreal Y, const std::pair<qreal, qreal>& Span) { return Y < Span.first; });
    if (Cut != Spans.begin())
    {
      --Cut;
      if (Cut->first < Bottom && Bottom < Cut->second && Cut->first > Top)
        Bottom = Cut->first;
    }
    FPages.emplace_back(Top, Bottom);
    Top = Bottom;
  }
}

std::pair<int, int> TLaidOutParts::PartsOn(int Page) const
{
  const auto [Top, Bottom] = FPages[size_t(Page)];
  int First = -1, Last = -1;
  for (int I = 0; I + 1 < int(FStarts.size()); ++I)
    if (std::max(Top, FStarts[size_t(I)]) < std::min(Bottom, FStarts[size_t(I) + 1]))
    {
      if (First < 0)
        First = I;
      Last = I;
    }
  return {First, Last};
}

void TLaidOutParts::PaintPage(QPainter& Painter, int Page) const
{
  const auto [Top, Bottom] = FPages[size_t(Page)];
  for (size_t I = 0; I < FDocuments.size(); ++I)
  {
    const qreal From = std::max(Top, FStarts[I]);
    const qreal To = std::min(Bottom, FStarts[I + 1]);
    if (From >= To)
      continue;
    Painter.save();
    const qreal Local = FOffsets[I];
    Painter.translate(0, Local - Top);
    Painter.setClipRect(QRectF(0, From - Local, FWidth, To - From));
    PaintPartArea(*FDocuments[I], FBlocks[I], FTallest[I], Painter, From - Local, To - Local);
    Painter.restore();
  }
}
}

void PaintPrintParts(const QStringList& Parts, QPagedPaintDevice& Device, QPainter& Painter, qreal PageHeight,
                     const std::function<void(QPainter&)>& Footer)
{
  const TLaidOutParts Laid(Parts, Device, Device.width(), PageHeight);
  for (int Page = 0; Page < Laid.PageCount(); ++Page)
  {
    if (Page > 0)
      Device.newPage();
    Laid.PaintPage(Painter, Page);
    Footer(Painter);
  }
  // A PDF file takes the glyphs of its fonts at its end: the threads are still there.
  Painter.end();
}

bool WritePrintPartsPdf(const QStringList& Parts, const std::function<void(QPdfWriter&)>& SetUp, qreal PageHeight,
                        const std::function<void(QPainter&)>& Footer, QIODevice& Output)
{
  QBuffer Unused;
  QPdfWriter Measure(&Unused);
  SetUp(Measure);
  TLaidOutParts Laid(Parts, Measure, Measure.width(), PageHeight);
  // A page that shows one part only goes into that part's file; the few that show two are
  // painted afterwards into a file of their own.
  const int Count = int(Parts.size());
  std::vector<std::vector<int>> PagesOf(static_cast<size_t>(Count) + 1);
  std::vector<std::pair<int, int>> Order;
  for (int Page = 0; Page < Laid.PageCount(); ++Page)
  {
    const auto [First, Last] = Laid.PartsOn(Page);
    const size_t File = First >= 0 && First == Last ? size_t(First) : size_t(Count);
    Order.emplace_back(int(File), int(PagesOf[File].size()));
    PagesOf[File].push_back(Page);
  }
  std::vector<QByteArray> Files(static_cast<size_t>(Count) + 1);
  std::atomic<bool> Painted{true};
  const auto Paint = [&](size_t File) {
    if (PagesOf[File].empty())
      return;
    QBuffer Buffer(&Files[File]);
    Buffer.open(QIODevice::WriteOnly);
    QPdfWriter Writer(&Buffer);
    SetUp(Writer);
    QPainter Painter(&Writer);
    if (!Painter.isActive())
    {
      Painted = false;
      return;
    }
    for (size_t I = 0; I < PagesOf[File].size(); ++I)
    {
      if (I > 0)
        Writer.newPage();
      Laid.PaintPage(Painter, PagesOf[File][I]);
      Footer(Painter);
    }
    // Ended on the thread that painted it, whose fonts the file takes its glyphs from.
    Painter.end();
  };
  std::atomic<int> NextPart{0};
  Laid.Workers().Run([&] {
    for (int I = NextPart++; I < Count; I = NextPart++)
      Paint(size_t(I));
  });
  Paint(size_t(Count));
  return Painted && JoinPdfPages(Files, Order, Output);
}
