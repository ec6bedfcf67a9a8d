/*
 * Passes each call straight on and keeps no state: attaching and detaching go to TLiveSpelling,
 * and Check returns what CheckSpelling reports.
 */
#include "controls/LiveSpellDriver.h"

#include <QTextEdit>

#include "foundation/ui/LiveSpelling.h"
#include "foundation/ui/ZELKSpellForm.h"

void TLiveSpellDriver::StartLiveSpelling(QTextEdit& editor)
{
  TLiveSpelling::Attach(editor);
}

void TLiveSpellDriver::ClearLiveSpelling(QTextEdit& editor)
{
  TLiveSpelling::Detach(editor);
}

bool TLiveSpellDriver::Check(QTextEdit& editor)
{
  return CheckSpelling(editor);
}
