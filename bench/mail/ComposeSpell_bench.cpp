/*
 * Measures how fast the compose editor marks misspelt words, once for a whole body and once for a
 * single typed word. Both benchmarks take their window from one shared fixture with a temporary
 * vault and one account, fill the editor with the same generated body, and switch live spelling
 * on. They then poll the page until the number of marked words equals the number expected. That
 * number comes from the body generator, so the generator and the wait must agree on what counts as
 * misspelt.
 */
#include <benchmark/benchmark.h>

#include "BenchDictionary.h"
#include "BenchVault.h"
#include "MailBrowserBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWebEngineScript>
#include <memory>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/MailAccount.h"

// Live spelling of the compose window's HTML body: a body of 20,000 words in 400 paragraphs, one
// word in ten misspelt, with the system's en_US dictionary. The first pass until every misspelt
// word is underlined (goal 150 ms), and one typed word until it is judged and underlined (goal
// 5 ms).
namespace
{
constexpr int ComposeSpellWords = 20000;

QString ComposeSpellBody(int& Misspelt)
{
  QFile File(QStringLiteral("/usr/share/hunspell/en_US.dic"));
  File.open(QIODevice::ReadOnly);
  QStringList Vocabulary;
  int Line = 0;
  while (!File.atEnd() && Vocabulary.size() < 2500)
  {
    const QString Entry = QString::fromUtf8(File.readLine()).section(QLatin1Char('/'), 0, 0).trimmed();
    // Takes each 20th line, so the words spread over the alphabetical file; an entry needs three
    // letters or more, since the misspelling below touches index 1.
    if (++Line % 20 == 0 && Entry.size() > 2 && !Entry.contains(QLatin1Char('\'')))
      Vocabulary << Entry;
  }
  QString Html = QStringLiteral("<div>");
  Misspelt = 0;
  for (int I = 0; I < ComposeSpellWords; ++I)
  {
    // 7919 shares no factor with 2500, so a full vocabulary is walked through without a repeat
    // before it starts over: indexes 0, 419, 838 and so on.
    QString Word = Vocabulary[(I * 7919) % Vocabulary.size()];
    if (I % 10 == 3)
    {
      // Doubles the second letter, as in garden to gaarden. It happens at I = 3, 13, 23 and so on,
      // which makes 2000 of the 20,000 words.
      Word.insert(1, Word[1]);
      ++Misspelt;
    }
    Html += Word.toHtmlEscaped();
    // Closes a paragraph after words 50, 100 and so on. The last word does so too, which leaves an
    // empty div at the end of the body.
    Html += (I + 1) % 50 == 0 ? QStringLiteral("</div><div>") : QStringLiteral(" ");
  }
  return Html + QStringLiteral("</div>");
}

struct TComposeSpellBench
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  int32_t idAccount = 0;

  TComposeSpellBench()
  {
    CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
    TMailAccountList Accounts(Database);
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Bench");
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    Account->GetDefIdentity()->SetEmail("ann@bench.example");
    Account->GetIdentities().Store(false);
    Account->Store(false);
    idAccount = Account->GetidAccount();
    Params::Options.EnabledModules[Params::mMail] = true;
  }
  TMessageEditForm* Open()
  {
    TMessageEditForm* Form = EditMailMessage(Database, idAccount, rtNone, "bob@x.example?subject=Bench", 0, 0);
    if (!Form || !Form->GetHTMLEd() || !Form->GetHTMLEd()->WaitReady())
      throw std::runtime_error("the compose window does not show its body");
    return Form;
  }
  static void CloseAll()
  {
    // Ends only because a deleted window leaves MessageEditWindows(); one that stayed listed would
    // be deleted again.
    while (!MessageEditWindows().isEmpty())
      delete MessageEditWindows().last();
    QApplication::processEvents();
  }
};

TComposeSpellBench& ComposeSpellBench()
{
  static TComposeSpellBench Instance;
  return Instance;
}

// Serves events until the editor underlines Count words; asks the page for the count alone, so
// that the asking costs little beside what is timed.
void WaitMarked(TComposeHTMLEdit& Editor, qsizetype Count)
{
  QElapsedTimer Limit;
  Limit.start();
  for (;;)
  {
    // -1 stands for no answer yet, as a length is never negative. The callback shares ownership,
    // so a late answer still has a place to go after the wait has thrown.
    auto Answer = std::make_shared<qsizetype>(-1);
    Editor.page()->runJavaScript(QStringLiteral("zelkSpellMarked().length"), QWebEngineScript::ApplicationWorld,
                                 [Answer](const QVariant& Value) { *Answer = Value.toLongLong(); });
    while (*Answer < 0)
    {
      // The limit covers the whole wait, not each question, because the timer starts once before
      // the loop.
      if (Limit.elapsed() > 30000)
        throw std::runtime_error("the misspelt words are not underlined");
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The count must match exactly: with more marks than Count the loop asks on until the limit
    // throws.
    if (*Answer == Count)
      return;
  }
}
}  // namespace

static void BM_ComposeHTMLSpellFirstPass20000Words(benchmark::State& State)
{
  (void)BenchData::MailSchemesDeclared;
  TBenchDictionary Dictionary;
  TComposeSpellBench& B = ComposeSpellBench();
  int Misspelt = 0;
  const QString Body = ComposeSpellBody(Misspelt);
  for (auto _ : State)
  {
    State.PauseTiming();
    TMessageEditForm* Form = B.Open();
    TComposeHTMLEdit* Editor = Form->GetHTMLEd();
    Editor->SetInnerHTML(Body);
    // The words returned are not used; the call stands before the clock resumes, so its cost stays
    // out of the first pass.
    Editor->SpellMarkedWords();
    State.ResumeTiming();
    Editor->SetLiveSpelling(true);
    WaitMarked(*Editor, Misspelt);
    State.PauseTiming();
    TComposeSpellBench::CloseAll();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ComposeHTMLSpellFirstPass20000Words)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_ComposeHTMLSpellKeystroke(benchmark::State& State)
{
  (void)BenchData::MailSchemesDeclared;
  TBenchDictionary Dictionary;
  TComposeSpellBench& B = ComposeSpellBench();
  int Misspelt = 0;
  const QString Body = ComposeSpellBody(Misspelt);
  TMessageEditForm* Form = B.Open();
  TComposeHTMLEdit* Editor = Form->GetHTMLEd();
  Editor->SetInnerHTML(Body);
  Editor->SetLiveSpelling(true);
  WaitMarked(*Editor, Misspelt);
  // Typing goes in front of the body, and the blank after each typed word keeps it apart from the
  // body's first word.
  Editor->CaretToStart();
  // Typed words stay in the body, so the expected count grows by one each round: 2001 after the
  // first, 2020 after the last.
  qsizetype Marked = Misspelt;
  int Typed = 0;
  for (auto _ : State)
  {
    // A word of its own each time, misspelt, so that it is judged and underlined anew.
    Editor->InsertText(QStringLiteral("qzx%1 ").arg(QChar(u'a' + Typed++ % 26)));
    WaitMarked(*Editor, ++Marked);
  }
  TComposeSpellBench::CloseAll();
}
// 20 rounds type qzxa to qzxt. Beyond 26 the letters would start over, and a word already judged
// would be timed.
BENCHMARK(BM_ComposeHTMLSpellKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);
