/*
 * Runs one mail rule over a folder on a worker thread while a timer copies its progress to a
 * status window. The constructor starts everything; the thread's finished signal leads to Done,
 * which reports an error or queues the server actions, emits Finished and deletes the object.
 * Worker and window share only atomics while the run lasts.
 */
#include "mail/ui/MailRuleRunNow.h"

#include <QThread>
#include <QTimer>
#include <exception>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/StatusForm.h"
#include "platform/core/Exception.h"

namespace
{
constexpr int CaptionText = /*lang*/ 6600;
constexpr int RunningText = /*lang*/ 6633;
// How often the window shows the worker's progress.
constexpr int ProgressMs = 100;
}  // namespace

TMailRuleRunNow::TMailRuleRunNow(QWidget* Owner, TDB& DB, int32_t idRule, int32_t idFolder)
  : QObject(Owner), FDB(DB)
{
  FForm = new TStatusForm(Owner, GetLangStr(CaptionText), GetLangStr(RunningText), 1, true);
  FForm->SetBarRange(1);
  FForm->OnCancel = [this] { Cancel(); };
  FForm->show();

  // The worker's connection is made here, from the window's, and used on the worker alone.
  std::shared_ptr<TDB> Worker(Data::CreateDB(DB).release());
  // The lambda's shared pointer keeps the worker's connection open for the run. FResult and FError
  // are plain fields, read only in Done after the thread has ended.
  FThread = QThread::create([this, Worker, idRule, idFolder] {
    try
    {
      FResult = RunRuleOnFolder(
        *Worker, idRule, idFolder,
        [this](int Done, int Count) {
          FDone = Done;
          FCount = Count;
        },
        &FCancel);
    }
    catch (const Exception& Error)
    {
      FError = Error.Message();
    }
    catch (const std::exception& Error)
    {
      FError = QString::fromUtf8(Error.what());
    }
  });
  connect(FThread, &QThread::finished, this, &TMailRuleRunNow::Done);
  FTimer = new QTimer(this);
  connect(FTimer, &QTimer::timeout, this, [this] {
    if (!FForm)
      return;
    // FCount is 0 until the first progress call, so the range is kept at 1 or more.
    FForm->SetBarRange(std::max(FCount.load(), 1));
    FForm->SetBar(FDone);
  });
  FTimer->start(ProgressMs);
  FThread->start(QThread::LowPriority);
}

TMailRuleRunNow::~TMailRuleRunNow()
{
  // Still set only when the object goes before Done ran, for example with its owner. The worker
  // uses this object's fields, so it has to end first.
  if (FThread)
  {
    FCancel = true;
    FThread->wait();
    delete FThread;
  }
}

void TMailRuleRunNow::Done()
{
  FTimer->stop();
  // The finished signal comes from the thread while it is still winding up, and a running QThread
  // must not be deleted.
  FThread->wait();
  delete FThread;
  FThread = nullptr;
  if (FForm)
    FForm->deleteLater();
  if (!FError.isEmpty())
    PromptMessageBox(FError, GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  else
    QueueRuleServerActions(FDB, FResult);
  emit Finished(FResult);
  deleteLater();
}

TMailRuleRunNow* RunMailRuleNow(QWidget* Owner, TDB& DB, int32_t idRule, int32_t idFolder)
{
  return new TMailRuleRunNow(Owner, DB, idRule, idFolder);
}
