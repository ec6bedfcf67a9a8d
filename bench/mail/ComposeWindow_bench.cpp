#include <benchmark/benchmark.h>

#include "BenchDictionary.h"
#include "BenchDiskWrites.h"
#include "BenchMemory.h"
#include "BenchVault.h"
#include "MailBrowserBench.h"

#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <memory>
#include <optional>
#include <QRandomGenerator>
#include <algorithm>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/MessageEditForm.h"
#include "controls/AttachmentsFrame.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/items/Attachment.h"
#include "model/mail/MessageList.h"
#include "relations/attachments/AttachmFrame2.h"

// A compose window for a new HTML message from an identity with a signature, shown until its
// body has loaded in the editor, in a running program: the browser engine started once before.
// A reply to a stored HTML message of 2 MB, until the editor has loaded its body and takes
// typing: the page is up with the reply's own lines, the quote's header and the quote's first
// part laid out, and answers the window; the rest of the quote follows in slices while the user
// types, and the counters give the time until its last slice is in and laid out;
// saving a message with 20 MB of attachments, and the memory the save takes beyond them.
// Live spelling of the HTML body: a body of 20,000 words in 400 paragraphs, one word in ten
// misspelt, with the system's en_US dictionary; the first pass until every misspelt word is
// underlined (goal 150 ms), and one typed word until it is judged and underlined (goal 5 ms).
namespace
{
struct TComposeBench
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  int32_t idAccount = 0;

  int64_t idLarge = 0;

  TComposeBench()
  {
    CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
    TMailAccountList Accounts(Database);
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Bench");
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    TMailIdentity* Identity = Account->GetDefIdentity();
    Identity->SetUserName("Ann Bench");
    Identity->SetEmail("ann@bench.example");
    Identity->SetSignature(true);
    Identity->SetSignatureHTML("<p>Ann Bench<br>Bench Ltd.</p>");
    Account->GetIdentities().Store(false);
    Account->Store(false);
    idAccount = Account->GetidAccount();
    Params::Options.EnabledModules[Params::mMail] = true;
    idLarge = StoreLargeHTMLMessage(Account->GetSpecialFolders(mftInbox));
  }

  // A newsletter of about 2 MB: a table of rows with links, styled text and remote pictures.
  int64_t StoreLargeHTMLMessage(int32_t idInbox)
  {
    QByteArray Source = "From: \"News, Daily\" <news@x.test>\r\nTo: ann@bench.example\r\nSubject: Newsletter\r\n"
                        "Message-ID: <large@x.test>\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><table>\r\n";
    for (int Row = 0; Source.size() < 2 * 1024 * 1024; ++Row)
      Source += "<tr><td><a href=\"https://x.test/item/" + QByteArray::number(Row) + "\">Item " + QByteArray::number(Row) +
                "</a></td><td style=\"color:#333;font-family:Arial\">A line of the newsletter about things "
                "that happened, with <b>bold</b> and <i>italic</i> words.</td><td><img src=\"https://img.x.test/" +
                QByteArray::number(Row) + ".png\" width=\"20\" height=\"20\"></td></tr>\r\n";
    Source += "</table></body></html>\r\n";
    TMessageList List(Database);
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Source);
    Message->SetidAccount(idAccount);
    Message->SetidFolder(idInbox);
    Message->Store(false, true, true);
    return Message->GetidItem();
  }

  // Opens the window and serves events until the editor has loaded its body.
  TMessageEditForm* OpenReady()
  {
    TMessageEditForm* Form = EditMailMessage(Database, idAccount, rtNone, "bob@x.example?subject=Bench", 0, 0);
    if (!Form || !Form->GetHTMLEd() || !Form->GetHTMLEd()->WaitReady())
      throw std::runtime_error("the compose window does not show its body");
    return Form;
  }
  static void CloseAll()
  {
    while (!MessageEditWindows().isEmpty())
      delete MessageEditWindows().last();
    QApplication::processEvents();
  }
};

TComposeBench& Bench()
{
  static TComposeBench Instance;
  return Instance;
}

constexpr int ComposeSpellWords = 20000;

QString ComposeSpellBody(int& Misspelt)
{
  const QStringList Vocabulary = BenchDictionaryWords();
  QString Html = QStringLiteral("<div>");
  Misspelt = 0;
  for (int I = 0; I < ComposeSpellWords; ++I)
  {
    QString Word = Vocabulary[(I * 7919) % Vocabulary.size()];
    if (I % 10 == 3)
    {
      Word.insert(1, Word[1]);
      ++Misspelt;
    }
    Html += Word.toHtmlEscaped();
    Html += (I + 1) % 50 == 0 ? QStringLiteral("</div><div>") : QStringLiteral(" ");
  }
  return Html + QStringLiteral("</div>");
}

// What a script in the editor's own world answers.
QVariant RunInComposeBenchEditor(TComposeHTMLEdit& Editor, const QString& Script)
{
  auto Answer = std::make_shared<std::optional<QVariant>>();
  Editor.RunScript(Script, [Answer](const QVariant& Value) { *Answer = Value; });
  QElapsedTimer Limit;
  Limit.start();
  while (!Answer->has_value())
  {
    if (Limit.elapsed() > 30000)
      throw std::runtime_error("the editor does not answer");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return **Answer;
}

// Serves events until the editor underlines Count words; asks the page for the count alone, so
// that the asking costs little beside what is timed.
void WaitComposeSpellMarks(TComposeHTMLEdit& Editor, qsizetype Count)
{
  QElapsedTimer Limit;
  Limit.start();
  for (;;)
  {
    auto Answer = std::make_shared<qsizetype>(-1);
    Editor.RunScript(QStringLiteral("zelkSpellMarked().length"),
                     [Answer](const QVariant& Value) { *Answer = Value.toLongLong(); });
    while (*Answer < 0)
    {
      if (Limit.elapsed() > 30000)
        throw std::runtime_error("the misspelt words are not underlined");
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    if (*Answer == Count)
      return;
  }
}
}

// A compose window holding Body with live spelling on, its Misspelt words underlined and the caret
// at its start.
static TComposeHTMLEdit* OpenSpellChecked(const QString& Body, int Misspelt)
{
  TComposeHTMLEdit* Editor = Bench().OpenReady()->GetHTMLEd();
  Editor->SetInnerHTML(Body);
  Editor->SetLiveSpelling(true);
  WaitComposeSpellMarks(*Editor, Misspelt);
  Editor->CaretToStart();
  return Editor;
}

static void BM_ComposeWindowNewHTMLMessage(benchmark::State& State)
{
  (void)BenchData::MailBrowserPrepared;
  TComposeBench& B = Bench();
  // The engine starts once in a run: the first window pays for it.
  B.OpenReady();
  TComposeBench::CloseAll();
  for (auto _ : State)
  {
    B.OpenReady();
    State.PauseTiming();
    TComposeBench::CloseAll();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ComposeWindowNewHTMLMessage)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_ComposeReplyToA2MBHTMLMessage(benchmark::State& State)
{
  (void)BenchData::MailBrowserPrepared;
  TComposeBench& B = Bench();
  B.OpenReady();
  TComposeBench::CloseAll();
  std::vector<double> Whole;
  for (auto _ : State)
  {
    QElapsedTimer Clock;
    Clock.start();
    TMessageEditForm* Form = EditMailMessage(B.Database, B.idAccount, rtReply, QString(), 0, B.idLarge);
    if (!Form || !Form->GetHTMLEd() || !Form->GetHTMLEd()->WaitReady())
      throw std::runtime_error("the reply does not show its body");
    State.PauseTiming();
    if (Form->GetHTMLEd()->Whole() || !Form->GetHTMLEd()->WaitWhole())
      throw std::runtime_error("the quote does not go in by parts");
    Whole.push_back(double(Clock.nsecsElapsed()) / 1e6);
    TComposeBench::CloseAll();
    State.ResumeTiming();
  }
  std::sort(Whole.begin(), Whole.end());
  State.counters["whole_min_ms"] = Whole.front();
  State.counters["whole_median_ms"] = Whole[Whole.size() / 2];
}
BENCHMARK(BM_ComposeReplyToA2MBHTMLMessage)->Unit(benchmark::kMillisecond)->Iterations(10);

// Four files of 5 MB of random bytes attached to a new HTML message, saved as a draft, as a user
// who attaches the files and then writes the message waits at Save: the window writes the files
// into the vault as they are attached, the benchmark waits until that writing has ended, and the
// time is the save's. attach_to_saved_*_ms is the time from attaching to saved (the files read,
// written while the message would be written, and the save); extra_* is the peak resident memory
// the save adds to the window that holds the files, attach_extra_* what attaching them with their
// writing adds to the window without them.
static void BM_ComposeSaveWith20MBOfAttachments(benchmark::State& State)
{
  (void)BenchData::MailBrowserPrepared;
  TComposeBench& B = Bench();
  constexpr qsizetype FileBytes = 5 * 1024 * 1024;
  constexpr int FileCount = 4;
  QStringList Files;
  QRandomGenerator Random(11);
  for (int I = 0; I < FileCount; ++I)
  {
    QByteArray Bytes(FileBytes, Qt::Uninitialized);
    Random.fillRange(reinterpret_cast<quint32*>(Bytes.data()), Bytes.size() / 4);
    Files << B.Dir.File(QStringLiteral("file%1.bin").arg(I));
    QFile File(Files.last());
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
      throw std::runtime_error("the files are not written");
  }
  B.OpenReady();
  TComposeBench::CloseAll();
  double Extra = 0;
  double AttachExtra = 0;
  qint64 SaveCalls = 0;
  qint64 WriteCalls = 0;
  qint64 WrittenBytes = 0;
  std::vector<double> AttachToSaved;
  for (auto _ : State)
  {
    State.PauseTiming();
    TMessageEditForm* Form = B.OpenReady();
    QApplication::processEvents();
    ResetPeak();
    const double BeforeAttach = StatusKB("VmRSS:");
    const qint64 CallsBefore = ProcessIOCount("syscw");
    const qint64 BytesBefore = ProcessIOCount("wchar");
    QElapsedTimer FromAttach;
    FromAttach.start();
    Form->AttachmFilesFrame1->AddFiles(Files, TAttachmentsFrame::amAttach, false);
    // The user writes the message meanwhile.
    Form->Attachments()->WaitWriteAhead();
    const double Attached = double(FromAttach.nsecsElapsed()) / 1e6;
    AttachExtra = std::max(AttachExtra, StatusKB("VmHWM:") - BeforeAttach);
    QApplication::processEvents();
    ResetPeak();
    const double Before = StatusKB("VmRSS:");
    const qint64 SaveCallsBefore = ProcessIOCount("syscw");
    QElapsedTimer Save;
    Save.start();
    State.ResumeTiming();
    if (!Form->SaveMessage())
      throw std::runtime_error("the message is not saved");
    State.PauseTiming();
    AttachToSaved.push_back(Attached + double(Save.nsecsElapsed()) / 1e6);
    SaveCalls += ProcessIOCount("syscw") - SaveCallsBefore;
    WriteCalls += ProcessIOCount("syscw") - CallsBefore;
    WrittenBytes += ProcessIOCount("wchar") - BytesBefore;
    Extra = std::max(Extra, StatusKB("VmHWM:") - Before);
    TComposeBench::CloseAll();
    State.ResumeTiming();
  }
  constexpr double Attachments = double(FileBytes * FileCount);
  State.counters["extra_MB"] = Extra / 1024;
  State.counters["extra_per_attached_byte"] = Extra * 1024 / Attachments;
  State.counters["attach_extra_MB"] = AttachExtra / 1024;
  State.counters["attach_extra_per_attached_byte"] = AttachExtra * 1024 / Attachments;
  std::sort(AttachToSaved.begin(), AttachToSaved.end());
  State.counters["attach_to_saved_min_ms"] = AttachToSaved.front();
  State.counters["attach_to_saved_median_ms"] = AttachToSaved[AttachToSaved.size() / 2];
  // Nearly every write call from attaching to saved is one page of the vault waiting for the
  // disk. As many synchronous 4 KB writes by four plain writers on the same disk just after:
  // into placed blocks, the least the disk of this moment asks for them; into new space
  // zero-filled ahead as the engine does, what its way of growing the file costs without its
  // latches.
  const qint64 Saves = std::max<qint64>(1, qint64(State.iterations()));
  const int Pages = int(WriteCalls / Saves);
  State.counters["save_write_calls"] = double(SaveCalls / Saves);
  State.counters["write_calls_per_save"] = double(Pages);
  State.counters["written_MB_per_save"] = double(WrittenBytes / Saves) / (1024 * 1024);
  State.counters["disk_same_writes_4_writers_ms"] = SynchronousPageWritesMs(B.Dir.Path(), Pages, 4, TPageSpace::Placed);
  State.counters["disk_zero_filled_ahead_4_writers_ms"] =
    SynchronousPageWritesMs(B.Dir.Path(), Pages, 4, TPageSpace::ZeroFilledAhead);
}
// The files are written by several threads: the processor time is the whole process's.
BENCHMARK(BM_ComposeSaveWith20MBOfAttachments)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

static void BM_ComposeHTMLSpellFirstPass20000Words(benchmark::State& State)
{
  (void)BenchData::MailBrowserPrepared;
  TBenchDictionary Dictionary;
  TComposeBench& B = Bench();
  int Misspelt = 0;
  const QString Body = ComposeSpellBody(Misspelt);
  for (auto _ : State)
  {
    State.PauseTiming();
    TMessageEditForm* Form = B.OpenReady();
    TComposeHTMLEdit* Editor = Form->GetHTMLEd();
    Editor->SetInnerHTML(Body);
    Editor->SpellMarkedWords();
    State.ResumeTiming();
    Editor->SetLiveSpelling(true);
    WaitComposeSpellMarks(*Editor, Misspelt);
    State.PauseTiming();
    TComposeBench::CloseAll();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ComposeHTMLSpellFirstPass20000Words)->Unit(benchmark::kMillisecond)->Iterations(5);

// A keystroke in the HTML body until it is checked: the body's own words typed a letter at a time
// at the caret, one in ten misspelt as the body has them. A keystroke inside a word is checked
// without judging the unfinished word; the keystroke after it marks the finished word from the
// verdicts the page keeps, before the typing call returns.
// A keystroke in the HTML body: the body's own first words typed again at its start, a letter at a
// time, one in ten misspelt as the body has them. A keystroke inside a word leaves the
// unfinished word alone; the one after it marks the finished word from the verdicts the page
// keeps, before the keystroke's input event ends. The time is the page's own of that check (its
// clock, from the input event to the marks in place); typing_call_ms is the whole typing call
// from the window, which also carries the keystroke to the page and the answer back, and
// typing_call_unchecked_ms the same call with live spelling off.
static void BM_ComposeHTMLSpellKeystroke(benchmark::State& State)
{
  (void)BenchData::MailBrowserPrepared;
  TBenchDictionary Dictionary;
  int Misspelt = 0;
  const QString Body = ComposeSpellBody(Misspelt);
  TComposeHTMLEdit* Editor = OpenSpellChecked(Body, Misspelt);
  const QStringList Words = QString(Body).remove(QStringLiteral("<div>")).split(u' ').mid(0, 40);
  const QString Typed = Words.join(u' ') + u' ';
  const QStringList Marked = Editor->SpellMarkedWords();
  qsizetype At = 0;
  double Calls = 0;
  for (auto _ : State)
  {
    QElapsedTimer Call;
    Call.start();
    Editor->InsertText(Typed.mid(At++ % Typed.size(), 1));
    Calls += double(Call.nsecsElapsed()) / 1e6;
    const QVariant Took = RunInComposeBenchEditor(*Editor, QStringLiteral("window.zelkSpellKeystrokeMs"));
    State.SetIterationTime(Took.toDouble() / 1000);
  }
  State.counters["typing_call_ms"] = Calls / double(State.iterations());
  // Every misspelt word typed whole is marked, without a word sent to the window.
  const qsizetype Whole = At / Typed.size() * Words.size() + Typed.left(At % Typed.size()).count(u' ');
  qsizetype Expected = Misspelt;
  for (qsizetype I = 0; I < Whole; ++I)
    Expected += Marked.contains(Words[I % Words.size()]) ? 1 : 0;
  WaitComposeSpellMarks(*Editor, Expected);
  // The same typing call with live spelling off, for comparison.
  Editor->SetLiveSpelling(false);
  QElapsedTimer Plain;
  Plain.start();
  constexpr int PlainKeys = 100;
  for (int I = 0; I < PlainKeys; ++I)
    Editor->InsertText(Typed.mid(I % Typed.size(), 1));
  State.counters["typing_call_unchecked_ms"] = double(Plain.nsecsElapsed()) / 1e6 / PlainKeys;
  TComposeBench::CloseAll();
}
BENCHMARK(BM_ComposeHTMLSpellKeystroke)->Unit(benchmark::kMillisecond)->Iterations(300)->UseManualTime();

// A word the page has no verdict on, typed with the blank after it, until the window's checker
// has judged it and it is underlined: the keystroke that needs the trip to the window and back.
static void BM_ComposeHTMLSpellNewWord(benchmark::State& State)
{
  (void)BenchData::MailBrowserPrepared;
  TBenchDictionary Dictionary;
  int Misspelt = 0;
  const QString Body = ComposeSpellBody(Misspelt);
  TComposeHTMLEdit* Editor = OpenSpellChecked(Body, Misspelt);
  qsizetype Marked = Misspelt;
  int Typed = 0;
  for (auto _ : State)
  {
    // A word of its own each time, misspelt, so that it is judged and underlined anew.
    Editor->InsertText(QStringLiteral("qzx%1 ").arg(QChar(u'a' + Typed++ % 26)));
    WaitComposeSpellMarks(*Editor, ++Marked);
  }
  TComposeBench::CloseAll();
}
BENCHMARK(BM_ComposeHTMLSpellNewWord)->Unit(benchmark::kMillisecond)->Iterations(20);
