#include <benchmark/benchmark.h>

#include "BenchVault.h"
#include "MailBrowserBench.h"

#include <QApplication>
#include <QEventLoop>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/MailAccount.h"

// A compose window for a new HTML message from an identity with a signature, shown until its
// body has loaded in the editor, in a running program: the browser engine started once before.
namespace
{
struct TComposeBench
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  int32_t idAccount = 0;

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
}

static void BM_ComposeWindowNewHTMLMessage(benchmark::State& State)
{
  (void)BenchData::MailSchemesDeclared;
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
