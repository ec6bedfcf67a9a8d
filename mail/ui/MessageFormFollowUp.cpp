/*
 * Puts a follow-up menu and a bar above the message's pages. The menu's callback runs
 * UpdateFollowUp, which hands the bar the message from FollowedMessage, or null when there is no
 * stored one.
 */
#include <QTabWidget>
#include <QVBoxLayout>

#include "mail/ui/FollowUpControls.h"
#include "mail/ui/MessageForm.h"

TMessage* TMessageForm::FollowedMessage() const
{
  // Only a stored message can be followed up.
  return FMessage && !FKey.isEmpty() ? FMessage : nullptr;
}

void TMessageForm::CreateFollowUp()
{
  FollowUpSMI = new TFollowUpMenu(CommandsPM, [this] { return FollowedMessage(); }, [this](bool) { UpdateFollowUp(); });
  CommandsPM->addMenu(FollowUpSMI);
  auto* Bar = new TFollowUpBar(this, FollowUpSMI);
  FollowPan = Bar;
  FollowBtn = Bar->FollowBtn;
  FollowLab = Bar->FollowLab;
  // Directly above the pages.
  auto* Window = static_cast<QVBoxLayout*>(layout());
  Window->insertWidget(Window->indexOf(PageControl1), FollowPan);
}

void TMessageForm::UpdateFollowUp()
{
  // The bar exists only after CreateFollowUp has run.
  if (FollowPan)
    FollowPan->UpdateFollowUp(FollowedMessage());
}
