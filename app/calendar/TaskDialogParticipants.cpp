#include "app/calendar/TaskDialog.h"

#include "app/calendar/ParticipantsBox.h"
#include "model/mail/MailContacts.h"
#include "model/types/Participant.h"
#include "model/types/Task.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

void TTaskDialog::CreateParticipantPanel(QVBoxLayout* pane)
{
  ParticBox = new TParticipantsBox([this]() -> TDB& { return FDB; }, QStringLiteral("TaskDlg"), this);
  ParticBox->Participants = [this]() -> TParticipantList& { return FTask->GetParticipants(); };
  ParticBox->Excluded = FExclParticipants.get();
  ParticBox->IsStored = [this] { return FTask->GetIsStored(); };
  ParticBox->OnModified = [this] { FModified = true; };
  ParticBox->OnEscape = [this] { close(); };
  ParticPan = ParticBox;
  ParticEd = ParticBox->ParticEd;
  ParticBtn = ParticBox->ParticBtn;
  ParticSB = ParticBox->ParticSB;
  pane->addWidget(ParticBox);
}

QWidget* TTaskDialog::LastLeftControl() const
{
  // The read-only box while the more options show and it can take the focus, else their button.
  if (MoreOptionsOpen && ReadOnlyCB->isEnabled())
    return ReadOnlyCB;
  return MoreOptBtn;
}

void TTaskDialog::LoadParticipants()
{
  FMyPartStatuses.clear();
  const QStringList mine = MailContacts::GetPartEMails(FDB).split(u',', Qt::SkipEmptyParts);
  TParticipantList& participants = FTask->GetParticipants();
  for (int i = 0; i < participants.Count(); ++i)
  {
    const QString address = participants.Items(i)->FEmail.toLower();
    if (mine.contains(address))
      FMyPartStatuses.append({address, participants.Items(i)->FStatus});
  }
  LoadPendingCancellations();
  ParticPan->setEnabled(!FDeleted);
  ParticBox->UpdateParticipants();
}
