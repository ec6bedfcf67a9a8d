#include <benchmark/benchmark.h>

#include "BenchDictionary.h"
#include "BenchMemory.h"
#include "BenchVault.h"
#include "LargeNote.h"
#include "RealisticPassVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/notes/LineNumberGutter.h"
#include "app/notes/RichEditFrame.h"
#include "controls/LiveSpellDriver.h"
#include "foundation/db/Database.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/NoteTabWriter.h"
#include "model/types/TreeInfo.h"

// The note's page over the large note (LargeNote.h) in a vault with a hardened master password:
// opening it (reading the tab, decrypting, inflating, reading the RTF, the first layout and
// paint), a key typed in the middle of the page until it is painted, and the store after one key;
// live spelling on with the en_US dictionary, as notes have it unless the user switched it off.
namespace
{
// The vault file, made once per run; each benchmark opens it for itself.
struct TNoteVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int64_t idNote = 0;
};

const TNoteVault& Vault()
{
  static TNoteVault Made;
  if (Made.idNote != 0)
    return Made;
  Made.File = Made.Dir.File("notes.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  TNoteList Notes(Making);
  TNote* Note = Notes.AddNew();
  Note->SetidTree(GetDefaultNoteTree(Making, 0, false));
  Note->Store(false);
  TNoteTab* Tab = Note->GetTabs().AddNew();
  Tab->SetContent(QStringLiteral("large"), LargeNote::Note().RTF);
  Tab->Store(false);
  Made.idNote = Note->GetidItem();
  Making.ChangePassword(BenchData::RealisticPassword, 0, kfHardened);
  Making.Close();
  return Made;
}

void OpenVault(TDatabase& Database)
{
  QString Name = Vault().File;
  if (!Database.Open(Name, BenchData::RealisticPassword))
    throw std::runtime_error("the note benchmark vault does not open");
}

// The program's live spelling, with the system's en_US dictionary.
struct TLiveSpellingOn
{
  TLiveSpellingOn() { SetSpellDriver(&Driver); }
  ~TLiveSpellingOn() { SetSpellDriver(nullptr); }
  TBenchDictionary Dictionary;
  TLiveSpellDriver Driver;
};

// A frame on screen with the note loaded; the note list lives as long as the frame shows it.
struct TOpenNote
{
  TNoteList Notes;
  TRichEditFrame Frame;
  explicit TOpenNote(TDB& DB) : Notes(DB)
  {
    Frame.resize(900, 700);
    Frame.show();
  }
  void Open(int64_t idNote)
  {
    Notes.Load(QString::number(idNote));
    Frame.Load(Notes.Items(0));
    Frame.Editor->viewport()->repaint();
  }
  ~TOpenNote() { Frame.Done(); }
};

// A key as the window system hands it over.
void TypeKey(QWidget* Editor)
{
  QKeyEvent Press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(Editor, &Press);
  QKeyEvent Release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(Editor, &Release);
}

// Keys typed in the middle of the open note, each timed until the page and whatever PaintMore
// paints are painted; the milliseconds of each.
std::vector<double> KeysMidNote(benchmark::State& State, TOpenNote& Open, const std::function<void()>& PaintMore = {})
{
  QTextCursor Cursor = Open.Frame.Editor->textCursor();
  Cursor.setPosition(Open.Frame.Editor->document()->characterCount() / 2);
  Open.Frame.Editor->setTextCursor(Cursor);
  Open.Frame.Editor->ensureCursorVisible();
  std::vector<double> Ms;
  QElapsedTimer Timer;
  for (auto _ : State)
  {
    Timer.start();
    TypeKey(Open.Frame.Editor);
    Open.Frame.Editor->viewport()->repaint();
    if (PaintMore)
      PaintMore();
    Ms.push_back(Timer.nsecsElapsed() / 1e6);
  }
  return Ms;
}

void Report(benchmark::State& State, std::vector<double>& Ms)
{
  std::sort(Ms.begin(), Ms.end());
  State.counters["median_ms"] = Ms[Ms.size() / 2];
  State.counters["worst_ms"] = Ms.back();
  State.counters["Resident_MB"] = StatusKB("VmRSS:") / 1024.0;
}
}  // namespace

static void BM_OpenLargeNote(benchmark::State& State)
{
  TLiveSpellingOn Spelling;
  TDatabase Database;
  OpenVault(Database);
  for (auto _ : State)
  {
    TOpenNote Open(Database);
    Open.Open(Vault().idNote);
    State.PauseTiming();
    Open.Frame.Done();
    State.ResumeTiming();
  }
  Database.Close();
  State.counters["OfficeToText_ms"] = LargeNote::Note().OfficeMs;
  State.counters["Resident_MB"] = StatusKB("VmRSS:") / 1024.0;
}
BENCHMARK(BM_OpenLargeNote)->Unit(benchmark::kMillisecond);

// The page shows before it is all laid out; the rest is laid out a part at a time while the
// window keeps answering: the time until the last paragraph is laid out, and the longest the
// window was kept from answering meanwhile.
static void BM_LayOutTheRestOfLargeNote(benchmark::State& State)
{
  TLiveSpellingOn Spelling;
  TDatabase Database;
  OpenVault(Database);
  std::vector<double> Slices;
  QElapsedTimer Timer;
  QElapsedTimer Slice;
  for (auto _ : State)
  {
    State.PauseTiming();
    TOpenNote Open(Database);
    Open.Open(Vault().idNote);
    const QTextBlock Last = Open.Frame.Editor->document()->lastBlock();
    State.ResumeTiming();
    Timer.start();
    while (Last.layout()->lineCount() == 0 && Timer.elapsed() < 30000)
    {
      Slice.start();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      Slices.push_back(Slice.nsecsElapsed() / 1e6);
    }
    if (Last.layout()->lineCount() == 0)
      State.SkipWithError("the page was never laid out to its end");
    State.PauseTiming();
    Open.Frame.Done();
    State.ResumeTiming();
  }
  Report(State, Slices);
  Database.Close();
}
BENCHMARK(BM_LayOutTheRestOfLargeNote)->Iterations(5)->Unit(benchmark::kMillisecond);

static void BM_KeyInLargeNote(benchmark::State& State)
{
  TLiveSpellingOn Spelling;
  TDatabase Database;
  OpenVault(Database);
  auto Open = std::make_unique<TOpenNote>(Database);
  Open->Open(Vault().idNote);
  std::vector<double> Ms = KeysMidNote(State, *Open);
  Report(State, Ms);
  Open.reset();
  Database.Close();
}
BENCHMARK(BM_KeyInLargeNote)->Iterations(500)->Unit(benchmark::kMillisecond);

// The line numbers left of the page, on for the run while it lives.
struct TLineNumbersOn
{
  TLineNumbersOn()
  {
    if (!TRichEditFrame::LineNumbers())
      TRichEditFrame::LineNumbersExecute();
  }
  ~TLineNumbersOn()
  {
    if (TRichEditFrame::LineNumbers())
      TRichEditFrame::LineNumbersExecute();
  }
};

// With line numbers on, a key typed mid-note until the page and the numbers beside it are
// painted: the numbers count every hard line above the view.
static void BM_KeyInLargeNoteWithLineNumbers(benchmark::State& State)
{
  TLiveSpellingOn Spelling;
  TLineNumbersOn Numbers;
  TDatabase Database;
  OpenVault(Database);
  auto Open = std::make_unique<TOpenNote>(Database);
  Open->Open(Vault().idNote);
  auto* Gutter = Open->Frame.findChild<TLineNumberGutter*>();
  if (!Gutter || !Gutter->isVisible())
  {
    State.SkipWithError("no line numbers beside the page");
    return;
  }
  std::vector<double> Ms = KeysMidNote(State, *Open, [Gutter] { Gutter->repaint(); });
  State.counters["first_number"] = Gutter->VisibleLines().empty() ? 0 : Gutter->VisibleLines().front().Number;
  Report(State, Ms);
  Open.reset();
  Database.Close();
}
BENCHMARK(BM_KeyInLargeNoteWithLineNumbers)->Iterations(500)->Unit(benchmark::kMillisecond);

// With line numbers on, the page scrolled down a screen at a time from its top to its end,
// each step painted with its numbers.
static void BM_ScrollLargeNoteWithLineNumbers(benchmark::State& State)
{
  TLineNumbersOn Numbers;
  TDatabase Database;
  OpenVault(Database);
  auto Open = std::make_unique<TOpenNote>(Database);
  Open->Open(Vault().idNote);
  auto* Gutter = Open->Frame.findChild<TLineNumberGutter*>();
  QScrollBar* Bar = Open->Frame.Editor->verticalScrollBar();
  // The whole page laid out first: scrolling, not the layout, is measured.
  const QTextBlock Last = Open->Frame.Editor->document()->lastBlock();
  QElapsedTimer Waited;
  Waited.start();
  while (Last.layout()->lineCount() == 0 && Waited.elapsed() < 30000)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!Gutter || Last.layout()->lineCount() == 0)
  {
    State.SkipWithError("no line numbers or no layout of the whole page");
    return;
  }
  std::vector<double> Ms;
  QElapsedTimer Timer;
  for (auto _ : State)
  {
    if (Bar->value() >= Bar->maximum())
      Bar->setValue(0);
    Timer.start();
    Bar->setValue(Bar->value() + Bar->pageStep());
    Open->Frame.Editor->viewport()->repaint();
    Gutter->repaint();
    Ms.push_back(Timer.nsecsElapsed() / 1e6);
  }
  Report(State, Ms);
  Open.reset();
  Database.Close();
}
BENCHMARK(BM_ScrollLargeNoteWithLineNumbers)->Iterations(200)->Unit(benchmark::kMillisecond);

// The counts of the status bar once typing pauses: the words of the whole note and of the
// selection, and its characters; the page pays them once per pause, not once per key.
static void BM_CountLargeNote(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database);
  auto Open = std::make_unique<TOpenNote>(Database);
  Open->Open(Vault().idNote);
  std::vector<double> Ms;
  QElapsedTimer Timer;
  for (auto _ : State)
  {
    Timer.start();
    Open->Frame.CountWords();
    Open->Frame.CountChars();
    Ms.push_back(Timer.nsecsElapsed() / 1e6);
  }
  State.counters["words"] = Open->Frame.WordsCount();
  Report(State, Ms);
  Open.reset();
  Database.Close();
}
BENCHMARK(BM_CountLargeNote)->Iterations(20)->Unit(benchmark::kMillisecond);

// The store after one key as the user waits for it: until the window answers again, which is
// once the page's text is taken; the pages are then written on the worker's connection. The write
// until it committed and was reported is timed apart (write_min_ms, write_median_ms), as is the
// store that waits for the disk in the window, as the page's store before a print or an export
// does (BM_StoreLargeNoteAfterOneKeyWaiting).
static void StoreLargeNoteAfterOneKey(benchmark::State& State, bool Wait)
{
  TLiveSpellingOn Spelling;
  TDatabase Database;
  OpenVault(Database);
  auto Open = std::make_unique<TOpenNote>(Database);
  Open->Open(Vault().idNote);
  std::vector<double> Ms;
  std::vector<double> WriteMs;
  QElapsedTimer Timer;
  for (auto _ : State)
  {
    State.PauseTiming();
    TypeKey(Open->Frame.Editor);
    State.ResumeTiming();
    Timer.start();
    if (!(Wait ? Open->Frame.Store() : Open->Frame.StoreInBackground()))
      State.SkipWithError("the store failed");
    Ms.push_back(Timer.nsecsElapsed() / 1e6);
    State.PauseTiming();
    TNoteTabWriter::Instance().WaitAll();
    WriteMs.push_back(Timer.nsecsElapsed() / 1e6);
    if (Open->Frame.Modified())
      State.SkipWithError("the write failed");
    State.ResumeTiming();
  }
  Report(State, Ms);
  if (!Wait)
  {
    std::sort(WriteMs.begin(), WriteMs.end());
    State.counters["write_min_ms"] = WriteMs.front();
    State.counters["write_median_ms"] = WriteMs[WriteMs.size() / 2];
  }
  Open.reset();
  Database.Close();
}

static void BM_StoreLargeNoteAfterOneKey(benchmark::State& State)
{
  StoreLargeNoteAfterOneKey(State, false);
}
BENCHMARK(BM_StoreLargeNoteAfterOneKey)->Iterations(20)->Unit(benchmark::kMillisecond);

static void BM_StoreLargeNoteAfterOneKeyWaiting(benchmark::State& State)
{
  StoreLargeNoteAfterOneKey(State, true);
}
BENCHMARK(BM_StoreLargeNoteAfterOneKeyWaiting)->Iterations(20)->Unit(benchmark::kMillisecond);
