#include <benchmark/benchmark.h>

#include "BenchVault.h"
#include "RealisticPassVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QTextEdit>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/notes/RichEditFrame.h"
#include "controls/PopListForm.h"
#include "foundation/db/Database.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/TreeInfo.h"

// The list of items after "@" on a note's page, in a vault of 10,000 password entries and 1,000
// notes: each letter typed after "@" as the window handles it (median_ms, worst_ms), and the time
// from the first letter until the list shows the items whose titles begin with the word
// (shown_…: the quick item search over every type the edition offers, on its own thread).
namespace
{
struct TMentionVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int64_t idNote = 0;
};

const TMentionVault& Vault()
{
  static TMentionVault Made;
  if (Made.idNote != 0)
    return Made;
  Made.File = Made.Dir.File("mentions.zelk");
  BenchData::MakeRealisticPassVault(Made.File, 10000, false);
  TDatabase Making;
  QString Name = Made.File;
  if (!Making.Open(Name, QString()))
    throw std::runtime_error("the mention benchmark vault does not open");
  TNoteList Notes(Making);
  const int32_t idTree = GetDefaultNoteTree(Making, 0, false);
  Making.StartTransaction(1);
  for (int I = 0; I < 1000; ++I)
  {
    TNote* Note = Notes.AddNew();
    Note->SetidTree(idTree);
    Note->SetTitle(QStringLiteral("%1 note %2").arg(I % 2 ? "Meeting" : "Bank").arg(I));
    Note->Store(true);
    TNoteTab* Tab = Note->GetTabs().AddNew();
    Tab->SetText(QStringLiteral("Page of note %1").arg(I));
    Tab->Store(true);
    Made.idNote = Note->GetidItem();
  }
  Making.CommitTransaction(1);
  Making.Close();
  return Made;
}

void Key(QWidget* Editor, Qt::Key Code, const QString& Text)
{
  QKeyEvent Press(QEvent::KeyPress, Code, Qt::NoModifier, Text);
  QApplication::sendEvent(Editor, &Press);
  QKeyEvent Release(QEvent::KeyRelease, Code, Qt::NoModifier, Text);
  QApplication::sendEvent(Editor, &Release);
}
}  // namespace

static void BM_MentionListPerLetter(benchmark::State& State)
{
  const TMentionVault& Made = Vault();
  TDatabase Database;
  QString Name = Made.File;
  if (!Database.Open(Name, QString()))
  {
    State.SkipWithError("the vault does not open");
    return;
  }
  TNoteList Notes(Database);
  Notes.Load(QString::number(Made.idNote));
  TRichEditFrame Frame;
  Frame.resize(900, 700);
  Frame.show();
  Frame.Load(Notes.Items(0));
  Frame.Editor->setFocus();
  Frame.Editor->moveCursor(QTextCursor::End);
  std::vector<double> Ms;
  std::vector<double> ShownMs;
  QElapsedTimer Timer;
  QElapsedTimer Shown;
  const QString Word = QStringLiteral("bank");
  for (auto _ : State)
  {
    State.PauseTiming();
    Key(Frame.Editor, Qt::Key_Space, QStringLiteral(" "));
    Key(Frame.Editor, Qt::Key_At, QStringLiteral("@"));
    State.ResumeTiming();
    Shown.start();
    for (const QChar Letter : Word)
    {
      Timer.start();
      Key(Frame.Editor, Qt::Key(Qt::Key_A + (Letter.unicode() - u'a')), QString(Letter));
      QApplication::processEvents();
      Ms.push_back(Timer.nsecsElapsed() / 1e6);
    }
    // The search runs off the main thread: the list shows once it is done.
    const auto Listed = [&] {
      return Frame.PopList() && Frame.PopList()->isVisible() && Frame.PopList()->ListLB->count() > 0;
    };
    while (!Listed() && Shown.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    ShownMs.push_back(Shown.nsecsElapsed() / 1e6);
    State.PauseTiming();
    if (!Listed())
      State.SkipWithError("the list shows no item");
    Key(Frame.Editor, Qt::Key_Escape, QString());
    State.ResumeTiming();
  }
  std::sort(Ms.begin(), Ms.end());
  std::sort(ShownMs.begin(), ShownMs.end());
  State.counters["median_ms"] = Ms[Ms.size() / 2];
  State.counters["worst_ms"] = Ms.back();
  State.counters["shown_median_ms"] = ShownMs[ShownMs.size() / 2];
  State.counters["shown_worst_ms"] = ShownMs.back();
  Frame.Done();
  Database.Close();
}
BENCHMARK(BM_MentionListPerLetter)->Iterations(10)->Unit(benchmark::kMillisecond);
