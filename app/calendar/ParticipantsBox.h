#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TACEdit;
class TContEmails;
class TDB;
class TParticipantList;

// The participants of an event or a to-do: the field that suggests addresses from the contacts
// and the collected addresses, the picker button, and a chip per participant with its reply
// status, whether it is required and its remove button. The editor owns the participants; the
// box shows and changes them and tells the editor through its hooks.
class TParticipantsBox : public QWidget
{
public:
  // A participant's chip; its place in the list is the participant's index.
  struct TChip
  {
    QWidget* Panel = nullptr;
    QLabel* Label = nullptr;
    QToolButton* StatusBtn = nullptr;
    QToolButton* ReqBtn = nullptr;
    QToolButton* RemoveBtn = nullptr;
  };

  // db gives the editor's connection, which may be opened after the box is made; usageForm
  // names the editor in the usage statistics.
  TParticipantsBox(std::function<TDB&()> db, const QString& usageForm, QWidget* parent);
  ~TParticipantsBox() override;

  // The editor's participants (the item may be replaced while the window is open).
  std::function<TParticipantList&()> Participants;
  // Copies of removed participants who were invited: saving mails them a cancellation.
  TParticipantList* Excluded = nullptr;
  // The item is in the vault, so a removed invitee is owed a cancellation.
  std::function<bool()> IsStored;
  std::function<void()> OnModified;
  // Esc in the empty field: the editor closes.
  std::function<void()> OnEscape;

  // The warning that no account can send invitations was shown in this run.
  static inline bool NoSendingAccountWarned = false;

  TACEdit* ParticEd;
  QToolButton* ParticBtn;
  QScrollArea* ParticSB;

  const std::vector<TChip>& Chips() const { return FChips; }
  void UpdateParticipants();
  // Adds the participant of "Name <address>" or a bare address at the top, from the field
  // (edit) or not, index being the chosen suggestion or -1; false when the address is none or
  // a participant's already.
  bool ParticSelected(TACEdit* edit, int index, const QString& text);
  void ParticRemoveClicked(int index);
  void ParticStatusChanged(int index, int status);
  void ParticReqMIClick(int index, bool optional);
  // Opens the contact e-mail picker over the participants: those taken out there are removed as
  // the chips' remove buttons remove them, the new ones are added at the top.
  void ParticLabClick();

private:
  void ParticEdGetStrings(const QString& typed, QStringList& list);
  bool ParticEdKeyDown(QKeyEvent* key);
  void WarnNoSendingAccount();
  void ShowParticChip(int index);
  void ParticSBFitChips();
  void ParticPMPopup(QMenu* menu, QToolButton* button);
  void ParticStatPMPopup(QMenu* menu, QToolButton* button);
  int ChipOf(const QToolButton* button) const;
  void Modified();

  std::function<TDB&()> FDB;
  QString FUsageForm;
  std::unique_ptr<TContEmails> FContEmails;
  QList<int64_t> FContIDs;
  std::vector<TChip> FChips;
  QVBoxLayout* FChipsLayout = nullptr;
};
