/*
 * Connects the participants box to the dialog's event and names the last control of the left pane.
 * CreateParticipantPanel must run before LoadParticipants, which reads the event's participant
 * state and then refreshes the box.
 */
#include "app/calendar/TaskDialog.h"

#include "app/calendar/MeetingSave.h"
#include "app/calendar/ParticipantsBox.h"
#include "model/types/Participant.h"
#include "model/types/Task.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

void TTaskDialog::CreateParticipantPanel(QVBoxLayout* pane)
{
  ParticBox = new TParticipantsBox([this]() -> TDB& { return FDB; }, QStringLiteral("TaskDlg"), this);
  ParticBox->Participants = [this]() -> TParticipantList& { return FTask->GetParticipants(); };
  // The box keeps this plain pointer, so FExclParticipants must exist by now and must not be
  // replaced while the box lives. The list above is fetched through a function and follows a
  // change of FTask.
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
  FMyPartStatuses = TMeetingSave::MyStatuses(FDB, *FTask);
  TMeetingSave(FDB, *FTask, *FExclParticipants).LoadPendingCancellations(FCancellationsOwed);
  ParticPan->setEnabled(!FDeleted);
  ParticBox->UpdateParticipants();
}
