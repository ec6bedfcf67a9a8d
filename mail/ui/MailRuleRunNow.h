#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/ui/StatusForm.h"
#include "mail/RuleFolderRun.h"

class QThread;
class QTimer;
class QWidget;
class TDB;


// A saved rule run over a folder's messages on a worker of its own, with a progress window
// whose Cancel stops it between two messages. The windows stay usable meanwhile. When the
// run ends, what the server has to repeat is queued on the account's queue and the mail
// windows hear of the folders that changed; a failure is shown. It frees itself at the end.
class TMailRuleRunNow : public QObject
{
  Q_OBJECT

public:
  TMailRuleRunNow(QWidget* Owner, TDB& DB, int32_t idRule, int32_t idFolder);
  ~TMailRuleRunNow() override;

  TStatusForm* Progress() const { return FForm; }
  void Cancel() { FCancel = true; }

signals:
  // After the server's side was queued.
  void Finished(const TRuleFolderRunResult& Result);

private:
  void Done();

  TDB& FDB;
  QPointer<TStatusForm> FForm;
  QThread* FThread = nullptr;
  QTimer* FTimer = nullptr;
  std::atomic<bool> FCancel{false};
  std::atomic<int> FDone{0}, FCount{0};
  TRuleFolderRunResult FResult;
  QString FError;
};

// Starts the run; the running object.
TMailRuleRunNow* RunMailRuleNow(QWidget* Owner, TDB& DB, int32_t idRule, int32_t idFolder);
