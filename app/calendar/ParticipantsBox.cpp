/*
 * Keeps a column of chips in step with a participant list that its owner supplies through the
 * Participants hook. Typed text, a chosen suggestion and the picker's answer all go through
 * ParticSelected, which changes the list and has UpdateParticipants rebuild the chips; removal and
 * changes of status or requirement touch a single chip. Chip and participant are tied by index
 * alone, so the list and FChips must change together. Participants, Excluded and IsStored are used
 * without a check and must be set first, while OnModified and OnEscape may stay empty.
 */
#include "app/calendar/ParticipantsBox.h"

#include "app/calendar/ContEmails.h"
#include "controls/ACEdit.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StockIcon.h"
#include "foundation/net/UsageReport.h"
#include "foundation/text/MailHeaders.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/Scaling.h"
#include "model/mail/MailContacts.h"
#include "model/mail/MailText.h"
#include "model/types/Participant.h"
#include "relations/dialogs/SelContEmailDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// The participants: the field that suggests addresses, and a chip per participant with its
// reply status, whether it is required and its remove button.
namespace
{
constexpr int RequiredHintText = /*lang*/ 945;
constexpr int OptionalHintText = /*lang*/ 946;
constexpr int StatusLinesText = /*lang*/ 947;
constexpr int ParticHintText = /*lang*/ 1081;
constexpr int ParticBtnHintText = /*lang*/ 1978;
constexpr int NoSendingAccountText = /*lang*/ 1732;
constexpr int ParticipantsText = /*lang*/ 1082;
constexpr int RemoveText = /*lang*/ 632;
constexpr int ChipHeight = 30;
constexpr int MaxChipsHeight = 150;

// Serves as the label and as the tooltip, so the full text can still be read when the label is
// cut. It is for display only; text that will be parsed again comes from MailboxText.
QString ChipText(const TParticipant& participant)
{
  return participant.FName + QStringLiteral(" <") + participant.FEmail + QStringLiteral(">");
}

// A chip's name and address, cut with an ellipsis at the end when the chip is narrower.
class TChipLabel : public QLabel
{
public:
  using QLabel::QLabel;

protected:
  // The cut is made at each paint from the full text(), so a resize needs no bookkeeping and
  // text() still returns the whole string.
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

// The status value is the position of its caption within the language text.
QString StatusCaption(int status)
{
  return GetLangSubStr(StatusLinesText, status);
}
}

// Makes the field, the picker button and an empty chip area. No hook is called and FDB is not run
// here, so the owner can set the hooks afterwards; the chips appear with UpdateParticipants.
TParticipantsBox::TParticipantsBox(std::function<TDB&()> db, const QString& usageForm, QWidget* parent)
  : QWidget(parent), FDB(std::move(db)), FUsageForm(usageForm)
{
  setObjectName("ParticPan");
  // The area is as high as its field and chips; the pane's free room stays below it.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, SPix(this, 6), 0, 0);
  column->setSpacing(SPix(this, 2));
  auto* caption = new QLabel(GetLangStr(ParticipantsText), this);
  column->addWidget(caption);
  ParticEd = new TACEdit(this);
  ParticEd->setObjectName("ParticEd");
  caption->setBuddy(ParticEd);
  // The field keeps its layout height and scrolls; its list may use the whole screen.
  ParticEd->SetAutoVSize(false);
  ParticEd->SetUseScreenBounds(true);
  ParticEd->setFixedHeight(ParticEd->CalcTextHeight(1));
  ParticEd->setPlaceholderText(GetLangStr(ParticHintText));
  ParticEd->OnGetStrings = [this](TACEdit*, const QString& typed, QStringList& list) {
    ParticEdGetStrings(typed, list);
  };
  ParticEd->OnSelect = [this](TACEdit* edit, int index, const QString& text) { ParticSelected(edit, index, text); };
  ParticEd->OnKeyDown = [this](TACEdit*, QKeyEvent* key) { return ParticEdKeyDown(key); };
  ParticBtn = new QToolButton(this);
  ParticBtn->setObjectName("ParticBtn");
  ParticBtn->setText(QStringLiteral("..."));
  ParticBtn->setToolTip(GetLangStr(ParticBtnHintText));
  // Read after the field's height is fixed above, so that the two line up.
  ParticBtn->setFixedHeight(ParticEd->height());
  connect(ParticBtn, &QToolButton::clicked, this, [this] { ParticLabClick(); });
  auto* entry = new QHBoxLayout;
  entry->setSpacing(SPix(this, 2));
  entry->addWidget(ParticEd, 1);
  entry->addWidget(ParticBtn);
  column->addLayout(entry);
  setTabOrder(ParticEd, ParticBtn);

  ParticSB = new QScrollArea(this);
  ParticSB->setObjectName("ParticSB");
  ParticSB->setFrameShape(QFrame::NoFrame);
  // The chips' buttons take the focus, not the list around them.
  ParticSB->setFocusPolicy(Qt::NoFocus);
  // The chips' host follows the width of the area; with the horizontal bar off, a long name is cut
  // by TChipLabel instead of scrolled.
  ParticSB->setWidgetResizable(true);
  ParticSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont chipFont = ParticSB->font();
  chipFont.setPixelSize(SPix(this, 12));
  ParticSB->setFont(chipFont);
  auto* chips = new QWidget;
  FChipsLayout = new QVBoxLayout(chips);
  FChipsLayout->setContentsMargins(0, 0, 0, 0);
  FChipsLayout->setSpacing(0);
  // The stretch stays last: UpdateParticipants inserts chip i at position i, above it, and the
  // chips stay packed at the top.
  FChipsLayout->addStretch();
  ParticSB->setWidget(chips);
  ParticSB->setFixedHeight(1);
  column->addWidget(ParticSB);
}

// Defined here because the header only declares TContEmails, and its unique_ptr needs the complete
// type to delete it.
TParticipantsBox::~TParticipantsBox() = default;

void TParticipantsBox::Modified()
{
  if (OnModified)
    OnModified();
}

// The address source is built at the first lookup and then reused, so an editor in which nobody
// types a participant never pays for it. FContIDs runs parallel to the suggestions: ParticSelected
// looks up the chosen index in it.
void TParticipantsBox::ParticEdGetStrings(const QString& typed, QStringList& list)
{
  // Ids of an earlier lookup must not remain, or an index into the new list could name the wrong
  // contact.
  FContIDs.clear();
  if (!FContEmails)
  {
    FContEmails = std::make_unique<TContEmails>();
    FContEmails->Build(FDB());
  }
  FContEmails->Fill(typed, list, FContIDs);
}

// True means the key was dealt with here. Esc works in two steps: it clears a filled field, and in
// an empty one it calls OnEscape.
bool TParticipantsBox::ParticEdKeyDown(QKeyEvent* key)
{
  switch (key->key())
  {
  case Qt::Key_Escape:
    if (ParticEd->toPlainText().isEmpty())
    {
      if (OnEscape)
        OnEscape();
    }
    else
      ParticEd->clear();
    return true;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  {
    ParticEd->moveCursor(QTextCursor::End);
    const QString text = ParticEd->toPlainText().trimmed();
    // Text that is no address stays in the field to be corrected, and Enter is still consumed, so
    // no line break gets in. The -1 says that no suggestion was chosen.
    if (IsEmailOrWName(text))
      ParticSelected(ParticEd, -1, text);
    return true;
  }
  // Going back can arrive as Backtab or as Tab with Shift, so only a Tab without Shift moves
  // forward.
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
    ParticEd->HideAC(false);
    // The field takes no tab: it moves on as a one-line field would.
    focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    return true;
  default: return false;
  }
}

void TParticipantsBox::WarnNoSendingAccount()
{
  if (NoSendingAccountWarned || IsMailAccountPresent(FDB(), true))
    return;
  // Set before the box opens, so nothing that runs while it is up can bring a second one. The flag
  // is shared by all boxes; as long as an account is found it stays clear and the check is
  // repeated.
  NoSendingAccountWarned = true;
  PromptMessageBox(GetLangStr(NoSendingAccountText), GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
}

// The suggestion list passes its index, Enter passes -1, and the picker passes no edit, which
// skips the warning and the clearing. The field is emptied before the text is examined, so a
// refused duplicate does not stay in it.
bool TParticipantsBox::ParticSelected(TACEdit* edit, int index, const QString& text)
{
  if (edit)
  {
    WarnNoSendingAccount();
    edit->clear();
  }
  // The address as written between its angle brackets, or bare; a quoted name may hold commas.
  const QList<MailHeaders::TAddressEntry> entries = MailHeaders::ParseAddressEntries(text.trimmed().toUtf8());
  // Only the first entry counts, which is why ParticLabClick calls once for each address.
  if (entries.isEmpty() || entries.first().Address.isEmpty())
    return false;
  const QString address = QString::fromUtf8(entries.first().Address);
  const QString name = QString::fromUtf8(entries.first().Name);
  TParticipantList& participants = Participants();
  // Checked before anything is added: a refusal leaves the list, Excluded and the modified state
  // as they were.
  if (participants.FindByAddress(address))
    return false;
  TParticipant* participant = participants.AddNew();
  // Without a name the address stands in for it; ParticLabClick recognises that by the two being
  // equal.
  participant->SetName(name.isEmpty() ? address : name);
  participant->SetEmail(address);
  // Someone removed and then added again is owed no cancellation, so the copy leaves Excluded.
  // Counting down keeps the remaining indexes right after a Delete.
  for (int i = Excluded->Count() - 1; i >= 0; --i)
    if (Excluded->Items(i)->FEmail.compare(address, Qt::CaseInsensitive) == 0)
      Excluded->Delete(i);
  // Typed and picked addresses come with -1 and are linked to no contact.
  if (index >= 0 && index < FContIDs.size())
    participant->SetidContact(FContIDs[index]);
  // The newest participant heads the list.
  participants.Insert(0, participants.Extract(participants.Count() - 1));
  Modified();
  // Inserting at the top moves every other participant down by one, so all chips are made anew.
  UpdateParticipants();
  ReportUsage(FUsageForm, QString(), QStringLiteral("Participants"));
  return true;
}

// Builds one chip per participant in list order, which restores the rule that FChips[i] belongs to
// participant i. It must run after the list was changed or replaced from outside the box.
void TParticipantsBox::UpdateParticipants()
{
  // The label, the buttons and their menus are descendants of the panel and go with it.
  for (TChip& chip : FChips)
    delete chip.Panel;
  FChips.clear();
  TParticipantList& participants = Participants();
  QWidget* host = ParticSB->widget();
  for (int i = 0; i < participants.Count(); ++i)
  {
    const TParticipant& participant = *participants.Items(i);
    TChip chip;
    chip.Panel = new QWidget(host);
    chip.Panel->setFixedHeight(SPix(this, ChipHeight));
    auto* row = new QHBoxLayout(chip.Panel);
    row->setContentsMargins(SPix(this, 20), 0, SPix(this, 12), 0);
    row->setSpacing(SPix(this, 5));
    chip.Label = new TChipLabel(chip.Panel);
    chip.Label->setMinimumWidth(SPix(this, 40));
    chip.Label->setToolTip(ChipText(participant));
    row->addWidget(chip.Label, 1);
    chip.StatusBtn = new QToolButton(chip.Panel);
    chip.StatusBtn->setObjectName("ParticStatusBtn");
    chip.StatusBtn->setAutoRaise(true);
    chip.StatusBtn->setPopupMode(QToolButton::InstantPopup);
    chip.StatusBtn->setText(StatusCaption(participant.FStatus));
    auto* statusMenu = new QMenu(chip.StatusBtn);
    chip.StatusBtn->setMenu(statusMenu);
    // The menu is filled only when it opens, so its check marks show the state of that moment. The
    // lambda keeps the button instead of the index, because removing an earlier chip moves the
    // later ones up.
    connect(statusMenu, &QMenu::aboutToShow, this,
            [this, statusMenu, button = chip.StatusBtn] { ParticStatPMPopup(statusMenu, button); });
    row->addWidget(chip.StatusBtn);
    chip.ReqBtn = new QToolButton(chip.Panel);
    chip.ReqBtn->setObjectName("ParticReqBtn");
    chip.ReqBtn->setAutoRaise(true);
    chip.ReqBtn->setPopupMode(QToolButton::InstantPopup);
    chip.ReqBtn->setFixedWidth(SPix(this, 30));
    auto* reqMenu = new QMenu(chip.ReqBtn);
    chip.ReqBtn->setMenu(reqMenu);
    connect(reqMenu, &QMenu::aboutToShow, this,
            [this, reqMenu, button = chip.ReqBtn] { ParticPMPopup(reqMenu, button); });
    row->addWidget(chip.ReqBtn);
    chip.RemoveBtn = new QToolButton(chip.Panel);
    chip.RemoveBtn->setObjectName("ParticRemoveBtn");
    chip.RemoveBtn->setAutoRaise(true);
    chip.RemoveBtn->setIcon(StockIcon("cross1"));
    chip.RemoveBtn->setFixedWidth(SPix(this, 16));
    // A tooltip has no accelerators and would show the "&" as a character.
    chip.RemoveBtn->setToolTip(GetLangStr(RemoveText).remove(u'&'));
    // The loop's i would go stale: once chip 0 is removed, the chip made as number 2 is number 1.
    // The button is therefore looked up at the click.
    connect(chip.RemoveBtn, &QToolButton::clicked, this, [this, button = chip.RemoveBtn] {
      for (size_t at = 0; at < FChips.size(); ++at)
        if (FChips[at].RemoveBtn == button)
        {
          ParticRemoveClicked(static_cast<int>(at));
          return;
        }
    });
    row->addWidget(chip.RemoveBtn);
    FChipsLayout->insertWidget(i, chip.Panel);
    FChips.push_back(chip);
    // Needs the chip in FChips already, since it is found there by index.
    ShowParticChip(i);
  }
  // New widgets join the end of the window's focus chain, so without this Tab would reach them
  // after the editor's later fields. The order is the picker button, then status, requirement and
  // remove button of each chip from the top.
  QWidget* previous = ParticBtn;
  for (const TChip& chip : FChips)
    for (QWidget* control : {static_cast<QWidget*>(chip.StatusBtn), static_cast<QWidget*>(chip.ReqBtn),
                             static_cast<QWidget*>(chip.RemoveBtn)})
    {
      setTabOrder(previous, control);
      previous = control;
    }
  ParticSBFitChips();
}

// Updates one chip in place after its participant changed. The index is not checked here and must
// be valid in both the list and FChips.
void TParticipantsBox::ShowParticChip(int index)
{
  const TParticipant& participant = *Participants().Items(index);
  TChip& chip = FChips[index];
  chip.Label->setText(ChipText(participant));
  chip.StatusBtn->setText(StatusCaption(participant.FStatus));
  // Captions differ in length, so the width is measured again with each text, plus some room.
  chip.StatusBtn->setFixedWidth(chip.StatusBtn->fontMetrics().horizontalAdvance(chip.StatusBtn->text()) +
                                SPix(this, 20));
  // A hollow circle stands for optional, a filled one for required.
  chip.ReqBtn->setText(participant.FOptional ? QStringLiteral("\u25CB") : QStringLiteral("\u25CF"));
  chip.ReqBtn->setToolTip(GetLangStr(participant.FOptional ? OptionalHintText : RequiredHintText));
}

// The area grows with its chips up to MaxChipsHeight and scrolls beyond. Unscaled, 3 chips take
// 90, 5 take exactly 150 without a bar, and 6 would need 180, so they get 150 and the bar. No
// chips leave a height of 1.
void TParticipantsBox::ParticSBFitChips()
{
  const int content = static_cast<int>(FChips.size()) * SPix(this, ChipHeight);
  ParticSB->setFixedHeight(content == 0 ? 1 : std::min(content, SPix(this, MaxChipsHeight)));
  ParticSB->setVerticalScrollBarPolicy(content > SPix(this, MaxChipsHeight) ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
}

// Runs at each opening and rebuilds both items; clear() deletes the old actions and their
// connections with them. A button that belongs to no chip leaves the menu empty.
void TParticipantsBox::ParticPMPopup(QMenu* menu, QToolButton* button)
{
  menu->clear();
  const int index = ChipOf(button);
  if (index < 0)
    return;
  const bool optional = Participants().Items(index)->FOptional;
  QAction* required = menu->addAction(GetLangStr(RequiredHintText));
  required->setCheckable(true);
  required->setChecked(!optional);
  QAction* optionalItem = menu->addAction(GetLangStr(OptionalHintText));
  optionalItem->setCheckable(true);
  optionalItem->setChecked(optional);
  connect(required, &QAction::triggered, this, [this, button] { ParticReqMIClick(ChipOf(button), false); });
  connect(optionalItem, &QAction::triggered, this, [this, button] { ParticReqMIClick(ChipOf(button), true); });
}

// An index of -1, which ChipOf gives for an unknown button, changes nothing and reports no
// modification.
void TParticipantsBox::ParticReqMIClick(int index, bool optional)
{
  if (index < 0 || index >= Participants().Count())
    return;
  Participants().Items(index)->SetOptional(optional);
  Modified();
  ShowParticChip(index);
}

// Makes one item per line of the language text and takes the line's number as the status, so the
// lines must keep the order of TParticipantStatus.
void TParticipantsBox::ParticStatPMPopup(QMenu* menu, QToolButton* button)
{
  menu->clear();
  const int index = ChipOf(button);
  if (index < 0)
    return;
  const QStringList lines = GetLangStr(StatusLinesText).split(u'\r');
  for (int status = 0; status < lines.size(); ++status)
  {
    QAction* item = menu->addAction(lines[status]);
    item->setCheckable(true);
    item->setChecked(Participants().Items(index)->FStatus == status);
    connect(item, &QAction::triggered, this, [this, button, status] { ParticStatusChanged(ChipOf(button), status); });
  }
}

void TParticipantsBox::ParticStatusChanged(int index, int status)
{
  if (index < 0 || index >= Participants().Count())
    return;
  TParticipant* participant = Participants().Items(index);
  participant->SetStatus(static_cast<TParticipantStatus>(status));
  // A status set by hand implies that the participant was invited. Going back to tpsNeedsAction
  // clears both flags, and ParticRemoveClicked then no longer counts the participant as invited.
  participant->SetInviteAsked(status != tpsNeedsAction);
  participant->SetInviteSent(status != tpsNeedsAction);
  Modified();
  ShowParticChip(index);
}

// Takes out the chip and the participant at the same index, so the ones behind move up together in
// both lists and no rebuild is needed.
void TParticipantsBox::ParticRemoveClicked(int index)
{
  TParticipantList& participants = Participants();
  if (index < 0 || index >= participants.Count())
    return;
  delete FChips[index].Panel;
  FChips.erase(FChips.begin() + index);
  TParticipant* participant = participants.Items(index);
  // Who was invited and has not declined gets a cancellation when the item is saved.
  const bool invited = (participant->FStatus == tpsNeedsAction && participant->FInviteSent) ||
                       participant->FStatus == tpsAccepted || participant->FStatus == tpsTentative;
  if (IsStored() && invited)
    Excluded->AddNew()->Assign(*participant, true);
  // The copy for Excluded has to be made before this, while the participant is still in the list.
  participants.Delete(index);
  Modified();
  ParticSBFitChips();
}

// Gives the picker the present participants as one address line and applies the difference to its
// answer: missing ones are removed, and all returned ones are offered to ParticSelected, which
// refuses those already present. Participants who stay thus keep their status and flags.
void TParticipantsBox::ParticLabClick()
{
  WarnNoSendingAccount();
  TParticipantList& participants = Participants();
  QStringList entries;
  for (int i = 0; i < participants.Count(); ++i)
  {
    const TParticipant& participant = *participants.Items(i);
    entries << MailboxText(participant.FName == participant.FEmail ? QString() : participant.FName, participant.FEmail);
  }
  QString to = entries.join(QStringLiteral(", ")), cc, bcc;
  if (SelectContactEmails(this, FDB(), to, cc, bcc, true))
  {
    // Split quote-aware: a name with a comma is one participant.
    const QList<MailHeaders::TAddressEntry> chosen = MailHeaders::ParseAddressEntries(to.toUtf8());
    // Compared in lower case on both sides, so an address that comes back in other capitals does
    // not count as removed.
    QSet<QString> kept;
    for (const MailHeaders::TAddressEntry& entry : chosen)
      kept.insert(QString::fromUtf8(entry.Address).toLower());
    // Taken out in the picker counts as removed here: an invitee of a stored meeting still gets
    // the cancellation.
    for (int i = participants.Count() - 1; i >= 0; --i)
      if (!kept.contains(participants.Items(i)->FEmail.toLower()))
        ParticRemoveClicked(i);
    // Each addition goes to the top, so new ones end up in reverse: with A present and B, C
    // picked, the list becomes C, B, A.
    for (const MailHeaders::TAddressEntry& entry : chosen)
      if (const QString address = QString::fromUtf8(entry.Address); IsEmail(address))
        ParticSelected(nullptr, -1, MailboxText(QString::fromUtf8(entry.Name), address));
  }
  UpdateParticipants();
}


// Accepts any of a chip's three buttons and gives the chip's present index, or -1 when no chip has
// it.
int TParticipantsBox::ChipOf(const QToolButton* button) const
{
  for (size_t at = 0; at < FChips.size(); ++at)
    if (FChips[at].StatusBtn == button || FChips[at].ReqBtn == button || FChips[at].RemoveBtn == button)
      return static_cast<int>(at);
  return -1;
}
