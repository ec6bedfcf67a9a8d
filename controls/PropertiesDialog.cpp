/*
 * Builds the properties dialog in two modes that share one general page: an item's dates, size and
 * previous versions, or a mail folder's or account's message totals, quota and clean-up settings.
 * The two functions at the end copy the values out of the model, run the dialog modally and, for a
 * folder, write the choices back. In mail mode the totals are counted after the window appears;
 * the count keeps events running, so the dialog may be closed or destroyed in the middle of it. In
 * item mode the history rows point into the loaded history and into the dialog's sort setting, so
 * both must outlive the rows.
 */
#include "controls/PropertiesDialog.h"

#include "controls/tabs/PageControl.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/History.h"
#include "model/items/ItemAccess.h"
#include "model/items/ZELKItem.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/types/DeletedItem.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>

namespace
{
// These numbers select texts through GetLangStr, either directly or negated as a control's tag.
// Some of the texts carry an & or dots, which are removed where the text becomes a title or a tab
// caption.
constexpr int CaptionText = /*lang*/ 21;
constexpr int GeneralText = /*lang*/ 1404;
constexpr int HistoryText = /*lang*/ 8597;
constexpr int CreatedText = /*lang*/ 185;
constexpr int UpdatedText = /*lang*/ 186;
constexpr int NeverChangedText = /*lang*/ 189;
constexpr int NameColumnText = /*lang*/ 405;
constexpr int TimeColumnText = /*lang*/ 406;
constexpr int EditorColumnText = /*lang*/ 6852;
constexpr int NoHistoryText = /*lang*/ 8598;
constexpr int PreviewText = /*lang*/ 2906;
constexpr int RestoreText = /*lang*/ 180;
constexpr int SettingsText = /*lang*/ 47;
constexpr int CountingText = /*lang*/ 6144;
constexpr int FolderText = /*lang*/ 6145;
constexpr int MessagesText = /*lang*/ 6146;
constexpr int FolderCaptionText = /*lang*/ 6147;
constexpr int SizeText = /*lang*/ 6148;
constexpr int WithSubfoldersText = /*lang*/ 6149;
constexpr int QuotaUsedText = /*lang*/ 6164;
constexpr int AccountText = /*lang*/ 6403;
constexpr int QuotaText = /*lang*/ 8591;
constexpr int ShowUnreadText = /*lang*/ 8590;
constexpr int CleanUpText = /*lang*/ 8592;
constexpr int NoCleanUpText = /*lang*/ 8593;
constexpr int CleanUpAfterText = /*lang*/ 8594;
constexpr int MoveToArchiveText = /*lang*/ 8595;
constexpr int DeleteOldText = /*lang*/ 8596;
constexpr int DaysText = /*lang*/ 1807;
constexpr int DefaultCleanUpDays = 30;

// A change within 10 seconds of the creation is the creation itself.
constexpr double SameMoment = 10.0 / 86400.0;

// A version's row sorts by the dialog's rule.
class TVersionRow : public QTreeWidgetItem
{
public:
  // The row owns neither pointer. It reads the sort setting through sortBy at each comparison, so
  // a change of the dialog's FSortBy takes effect at the next sort without touching the rows.
  TVersionRow(THistoryItem* version, const int* sortBy) : FVersion(version), FSortBy(sortBy) {}

  // The setting is the column number plus one, negative for descending. With -2 the time column is
  // compared: a newer version gives 1 against an older one, the sign turns it into -1, and the
  // newer row comes first. Equal names or editors stay equal; only times fall back to idHistory.
  bool operator<(const QTreeWidgetItem& other) const override
  {
    // The cast needs every row of the tree to be a TVersionRow, so no plain QTreeWidgetItem may be
    // added to this list.
    const auto& that = static_cast<const TVersionRow&>(other);
    int result;
    switch (std::abs(*FSortBy))
    {
    case 1: result = AnsiCompareText(text(0), that.text(0)); break;
    case 3: result = AnsiCompareText(text(2), that.text(2)); break;
    default:
      result = FVersion->LastChanged < that.FVersion->LastChanged ? -1
               : that.FVersion->LastChanged < FVersion->LastChanged ? 1
                                                                     : 0;
      // Versions replaced within the clock's resolution keep the order they were made in.
      if (result == 0)
        result = FVersion->idHistory < that.FVersion->idHistory ? -1 : FVersion->idHistory > that.FVersion->idHistory;
      break;
    }
    // The view sorts ascending; the direction lives in the sign.
    return (*FSortBy < 0 ? -result : result) < 0;
  }

  THistoryItem* FVersion;

private:
  const int* FSortBy;
};
}

// Both constructors call this first, because they write into the labels made here. The second and
// third rows serve two purposes: change time and message size for an item, message count and total
// size for mail. Label5 and QuotaGB start hidden and are shown by the constructor that has a value
// for them.
void TPropertiesDialog::MakeGeneralPage()
{
  setObjectName("PropertiesDialog");
  PageControl1 = new TZELKPageControl(this);
  PageControl1->setObjectName("PageControl1");
  GeneralTS = new TZELKTabSheet(PageControl1);
  GeneralTS->setObjectName("GeneralTS");
  GeneralTS->SetCaption(GetLangStr(GeneralText).remove(u'&'));
  Label1 = new QLabel(GeneralTS);
  SetTag(Label1, -CreatedText);
  CreatedLab = new QLabel(GeneralTS);
  CreatedLab->setObjectName("CreatedLab");
  Label2 = new QLabel(GeneralTS);
  SetTag(Label2, -UpdatedText);
  UpdatedLab = new QLabel(GeneralTS);
  UpdatedLab->setObjectName("UpdatedLab");
  Label5 = new QLabel(GeneralTS);
  Label5->hide();
  DeletedLab = new QLabel(GeneralTS);
  DeletedLab->setObjectName("DeletedLab");
  QuotaGB = new QGroupBox(GetLangStr(QuotaText), GeneralTS);
  QuotaGB->setObjectName("QuotaGB");
  QuotaPB = new QProgressBar(QuotaGB);
  QuotaPB->setObjectName("QuotaPB");
  // A thousand steps give the bar a resolution of a tenth of a percent.
  QuotaPB->setRange(0, 1000);
  QuotaPB->setTextVisible(false);
  QuotaLab = new QLabel(QuotaGB);
  QuotaLab->setObjectName("QuotaLab");
  auto* quota = new QVBoxLayout(QuotaGB);
  quota->addWidget(QuotaPB);
  quota->addWidget(QuotaLab);
  QuotaGB->hide();
  auto* general = new QGridLayout(GeneralTS);
  general->addWidget(Label1, 0, 0);
  general->addWidget(CreatedLab, 0, 1);
  general->addWidget(Label2, 1, 0);
  general->addWidget(UpdatedLab, 1, 1);
  general->addWidget(Label5, 2, 0);
  general->addWidget(DeletedLab, 2, 1);
  general->addWidget(QuotaGB, 3, 0, 1, 2);
  general->setColumnStretch(1, 1);
  // The empty row 4 takes the spare height, which keeps the rows above it together at the top.
  // MakeFolderSettings puts its check box in row 5, below that gap.
  general->setRowStretch(4, 1);
  general->setHorizontalSpacing(SPix(20));

  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  SetTag(OKBtn, -10);
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(IDOK); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn}));
  // Runs after the controls have been created and tagged. A text the mail constructor sets itself
  // must come later, as it does there.
  SetLangStr(this);
  resize(SPix(440), SPix(360));
}

TPropertiesDialog::TPropertiesDialog(QWidget* owner, const TItemProperties& item) : TParentModalForm(owner), FItem(item)
{
  MakeGeneralPage();
  setWindowTitle(FItem.Subject + " " + GetLangStr(CaptionText).remove(u'&').remove(QStringLiteral("...")));
  CreatedLab->setText(DateTimeText(FItem.Created));
  // Both times are in days, so the difference compares directly with SameMoment. A change 5
  // seconds after creation shows the "never changed" text, one after 11 seconds shows its date; a
  // change time before the creation also counts as never changed.
  UpdatedLab->setText(FItem.LastChanged - FItem.Created <= SameMoment ? GetLangStr(NeverChangedText)
                                                                       : DateTimeText(FItem.LastChanged));
  // A negative size means the item has none and the row's label stays hidden; a size of 0 is still
  // shown.
  if (FItem.MessageSize >= 0)
  {
    Label5->setText(GetLangStr(SizeText));
    Label5->show();
    DeletedLab->setText(FileSizeToString(FItem.MessageSize));
  }
  if (HasHistoryPage())
    PrepareHistory();
}

// Uses the general page for totals. The database and id go into FItem because CountRows and
// CountMessages read the database from there; the history page is not built in this mode. The
// count and size labels stay empty until the counting starts.
TPropertiesDialog::TPropertiesDialog(QWidget* owner, TDB& db, const TMailStatistics& mail)
  : TParentModalForm(owner), FMail(mail), FMailMode(true)
{
  FItem.DB = &db;
  FItem.idItem = mail.id;
  MakeGeneralPage();
  resize(SPix(420), height());
  if (!mail.Account)
    setWindowTitle(GetLangStr(FolderCaptionText));
  Label1->setText(GetLangStr(mail.Account ? AccountText : FolderText));
  CreatedLab->setText(mail.Name == QLatin1String("INBOX") ? QStringLiteral("Inbox") : mail.Name);
  Label2->setText(GetLangStr(MessagesText));
  Label5->setText(GetLangStr(SizeText));
  Label5->show();
  // A limit of 0 or less means no quota: the box stays hidden and the divisions below never see a
  // zero.
  if (mail.QuotaLimit > 0)
  {
    QuotaGB->show();
    // A usage of 512 with a limit of 2048 sets the bar to 250 of 1000 and the percentage to 25.
    // Both amounts are multiplied by 1024 before they are turned into size texts.
    QuotaPB->setValue(static_cast<int>(std::llround(mail.QuotaUsage * 1000.0 / mail.QuotaLimit)));
    const double percent = mail.QuotaUsage * 100.0 / mail.QuotaLimit;
    QuotaLab->setText(FormatText(GetLangStr(QuotaUsedText),
                                 {FileSizeToString(mail.QuotaUsage * 1024), FileSizeToString(mail.QuotaLimit * 1024),
                                  QLocale().toString(percent, 'g', 3)}));
  }
  if (mail.FolderSettings)
    MakeFolderSettings();
  // Only created here; CountMessages starts and stops it. Its ticks arrive while CountRows
  // processes events, and they show the totals so far with zero to three dots, a cycle of one
  // second.
  Timer1 = new QTimer(this);
  Timer1->setInterval(250);
  connect(Timer1, &QTimer::timeout, this, [this] {
    FWaitCount = (FWaitCount + 1) % 4;
    ShowTotals(" " + GetLangStr(CountingText) + QString(FWaitCount, u'.'));
  });
}

// Controls that are not built here leave their pointers null, and the getters below test for that.
void TPropertiesDialog::MakeFolderSettings()
{
  ShowUnreadCB = new QCheckBox(GetLangStr(ShowUnreadText), GeneralTS);
  ShowUnreadCB->setObjectName("ShowUnreadCB");
  // The third state is offered only when the subfolders differ from the folder; otherwise a click
  // just switches between on and off.
  ShowUnreadCB->setTristate(FMail.ShowUnread == Qt::PartiallyChecked);
  ShowUnreadCB->setCheckState(FMail.ShowUnread);
  static_cast<QGridLayout*>(GeneralTS->layout())->addWidget(ShowUnreadCB, 5, 0, 1, 2);
  if (!FMail.CleanUpPage)
    return;
  AutoArchiveTS = new TZELKTabSheet(PageControl1);
  AutoArchiveTS->setObjectName("AutoArchiveTS");
  AutoArchiveTS->SetCaption(GetLangStr(CleanUpText).remove(u'&'));
  NotAtchiveRB = new QRadioButton(GetLangStr(NoCleanUpText), AutoArchiveTS);
  NotAtchiveRB->setObjectName("NotAtchiveRB");
  ArchiveRB = new QRadioButton(GetLangStr(CleanUpAfterText), AutoArchiveTS);
  ArchiveRB->setObjectName("ArchiveRB");
  AutoDelUD = new QSpinBox(AutoArchiveTS);
  AutoDelUD->setObjectName("AutoDelUD");
  AutoDelUD->setRange(0, 1000);
  // No days shows an empty box.
  AutoDelUD->setSpecialValueText(QStringLiteral(" "));
  auto* days = new QLabel(GetLangStr(DaysText), AutoArchiveTS);
  MoveArchiveRB = new QRadioButton(GetLangStr(MoveToArchiveText), AutoArchiveTS);
  MoveArchiveRB->setObjectName("MoveArchiveRB");
  DeleteRB = new QRadioButton(GetLangStr(DeleteOldText), AutoArchiveTS);
  DeleteRB->setObjectName("DeleteRB");
  // All four radio buttons have the same parent, so without the two groups they would exclude one
  // another and "when" and "what" could not be chosen separately.
  auto* when = new QButtonGroup(AutoArchiveTS);
  when->addButton(NotAtchiveRB);
  when->addButton(ArchiveRB);
  auto* what = new QButtonGroup(AutoArchiveTS);
  what->addButton(MoveArchiveRB);
  what->addButton(DeleteRB);
  auto* grid = new QGridLayout(AutoArchiveTS);
  grid->addWidget(NotAtchiveRB, 0, 0, 1, 3);
  grid->addWidget(ArchiveRB, 1, 0);
  grid->addWidget(AutoDelUD, 1, 1);
  grid->addWidget(days, 1, 2);
  grid->addWidget(MoveArchiveRB, 2, 0, 1, 3);
  grid->addWidget(DeleteRB, 3, 0, 1, 3);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(4, 1);

  // The start values are set before the signals are connected, so nothing reacts to them. Days of
  // 0 or below select "no clean-up" and show as 0; ArchiveRBClick then sets the enabled state to
  // match.
  ArchiveRB->setChecked(FMail.DeleteDays > 0);
  NotAtchiveRB->setChecked(FMail.DeleteDays <= 0);
  AutoDelUD->setValue(std::max(0, FMail.DeleteDays));
  ArchiveRBClick();
  (FMail.AutoArchive ? MoveArchiveRB : DeleteRB)->setChecked(true);
  // The radio buttons are connected by clicked, which setChecked does not emit. That way
  // AutoDelEdChange can check a button without starting ArchiveRBClick.
  connect(ArchiveRB, &QRadioButton::clicked, this, [this] { ArchiveRBClick(); });
  connect(NotAtchiveRB, &QRadioButton::clicked, this, [this] { ArchiveRBClick(); });
  connect(AutoDelUD, &QSpinBox::valueChanged, this, [this] { AutoDelEdChange(); });
}

// Makes the days follow the radio buttons. Choosing clean-up with 0 days fills in 30, while 14
// days stay 14. Choosing no clean-up sets 0, so switching off and on again ends at 30 and not at
// the earlier number.
void TPropertiesDialog::ArchiveRBClick()
{
  // Without the blocker each setValue would run AutoDelEdChange, which sets the same buttons from
  // the other side.
  const QSignalBlocker blocker(AutoDelUD);
  if (!ArchiveRB->isChecked())
    AutoDelUD->setValue(0);
  else if (AutoDelUD->value() == 0)
    AutoDelUD->setValue(DefaultCleanUpDays);
  MoveArchiveRB->setEnabled(ArchiveRB->isChecked());
  DeleteRB->setEnabled(ArchiveRB->isChecked());
}

// The opposite direction: the days typed decide the radio button. Entering 7 selects clean-up and
// enables the archive and delete choices, entering 0 selects no clean-up and disables them.
void TPropertiesDialog::AutoDelEdChange()
{
  const bool cleanUp = AutoDelUD->value() != 0;
  (cleanUp ? ArchiveRB : NotAtchiveRB)->setChecked(true);
  MoveArchiveRB->setEnabled(cleanUp);
  DeleteRB->setEnabled(cleanUp);
}

bool TPropertiesDialog::ShowUnreadChecked() const
{
  // The partly checked state keeps nothing: it counts as off.
  return ShowUnreadCB && ShowUnreadCB->checkState() == Qt::Checked;
}

// Without a clean-up page the value the dialog was given comes back unchanged, so a caller never
// reads a made-up 0.
int32_t TPropertiesDialog::DeleteDays() const
{
  return AutoDelUD ? AutoDelUD->value() : FMail.DeleteDays;
}

// Reads the button even when it is disabled, so the choice between archive and delete survives
// days of 0.
bool TPropertiesDialog::MoveToArchive() const
{
  return MoveArchiveRB ? MoveArchiveRB->isChecked() : FMail.AutoArchive;
}

// Escape ends the dialog like the OK button. ShowMailFolderProperties therefore stores the
// settings in that case too; there is no way to discard them by closing.
void TPropertiesDialog::reject()
{
  done(IDOK);
}

// The count starts from a zero timer, not from within the show event, so that the event can finish
// first. FCounted keeps a later show from counting again.
void TPropertiesDialog::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  if (FMailMode && !FCounted)
    QTimer::singleShot(0, this, [this] { CountMessages(); });
}

// Writes the folder's own totals and, when subfolders added something, the sum in a second text:
// 10 own messages and 5 below give 10 and then 15. The suffix carries the progress text during the
// count and is empty at the end.
void TPropertiesDialog::ShowTotals(const QString& suffix)
{
  QString count = QString::number(FCount);
  if (FSubCount != 0)
    count += " " + FormatText(GetLangStr(WithSubfoldersText), {QString::number(FCount + FSubCount)});
  QString size = FileSizeToString(FSize);
  if (FSubSize != 0)
    size += " " + FormatText(GetLangStr(WithSubfoldersText), {FileSizeToString(FSize + FSubSize)});
  UpdatedLab->setText(count + suffix);
  DeletedLab->setText(size + suffix);
  // repaint draws at once instead of waiting for a paint event, which could be held up while the
  // count occupies the main thread.
  UpdatedLab->repaint();
  DeletedLab->repaint();
}

// Adds to count and size row by row. They refer to the dialog's own fields, so Timer1 can show
// partial totals. Returns false when the dialog was closed or destroyed meanwhile; after that the
// caller must check that the dialog still exists before it touches a member.
bool TPropertiesDialog::CountRows(const QString& sql, int64_t id, int64_t& count, int64_t& size)
{
  QPointer<TPropertiesDialog> self(this);
  TSQL& SQL = FItem.DB->PrepareReadSQL(sql);
  SQL.Params(0).SetAsInt64(id);
  TStatementCloser Closer(SQL);
  for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
  {
    // Each row is one message. A text length of 500 adds 2500 to the size, and a null length adds
    // just the fixed 2000.
    ++count;
    // A message's row and headers take about 2000 bytes besides its texts.
    size += (SQL.Fields(0).IsNull() ? 0 : SQL.Fields(0).AsInt64()) + 2000;
    if (OnCountedRow)
      OnCountedRow(*this);
    // Lets the timer tick and the buttons work during a long count. Any event may run here, even
    // one that deletes the dialog, which is why self is tested before result() is called.
    QCoreApplication::processEvents();
    // The user closed the dialog: the count ends here.
    if (!self || result() != 0)
      return false;
  }
  return true;
}

void TPropertiesDialog::CountMessages()
{
  if (FCounted)
    return;
  // Set before the counting, not after it: CountRows processes events, and a second call arriving
  // there would otherwise add everything twice.
  FCounted = true;
  QPointer<TPropertiesDialog> self(this);
  // CountRows takes any result other than 0 as a closed dialog, so a value left from before must
  // be cleared.
  setResult(0);
  Timer1->start();
  const QString folderMessages = QStringLiteral(
    "select char_length(Headers)+char_length(Body)+char_length(BodyText) from MessageView where idFolder=:P0");
  const QString folderAttachments =
    QStringLiteral("select sum(char_length(Data)) from AttachmentFullView where ItemType=7 and idParent in(select "
                   "idMessage from MessageView where idFolder=:P0)");
  bool going;
  if (FMail.Account)
  {
    // For an account one query covers all its folders. The subfolder totals stay 0, so ShowTotals
    // writes a single number.
    going = CountRows(QStringLiteral("select char_length(Headers)+char_length(Body)+char_length(BodyText) from "
                                     "MessageView where idFolder in (select idFolder from MailFolderView where "
                                     "idAccount=:P0)"),
                      FMail.id, FCount, FSize);
    // The attachments are added only after a complete row count; when going is false the dialog
    // may no longer exist. std::max keeps a negative answer from reducing the size.
    if (going)
      FSize += std::max<int64_t>(
        0, FItem.DB->ReadFieldAsInt64(QStringLiteral("select sum(char_length(Data)) from AttachmentFullView where "
                                                     "ItemType=7 and idParent in(select idMessage from MessageView "
                                                     "where idFolder in (select idFolder from MailFolderView where "
                                                     "idAccount=:P0))"),
                                      FMail.id));
  }
  else
  {
    // The folder's own messages go into FCount and FSize, those of the subfolders into FSubCount
    // and FSubSize. With 10 messages here and 3 and 4 in two subfolders the fields end at 10 and
    // 7.
    going = CountRows(folderMessages, FMail.id, FCount, FSize);
    if (going)
      FSize += std::max<int64_t>(0, FItem.DB->ReadFieldAsInt64(folderAttachments, FMail.id));
    for (int64_t sub : FMail.Subfolders)
    {
      if (!going)
        break;
      going = CountRows(folderMessages, sub, FSubCount, FSubSize);
      if (going)
        FSubSize += std::max<int64_t>(0, FItem.DB->ReadFieldAsInt64(folderAttachments, sub));
    }
  }
  // A destroyed dialog has no members left to use. One that was only closed still gets its timer
  // stopped and shows what was counted up to then.
  if (!self)
    return;
  Timer1->stop();
  ShowTotals(QString());
}

TPropertiesDialog::~TPropertiesDialog() = default;

bool TPropertiesDialog::HasHistoryPage() const
{
  const TItemType type = GetItemType(FItem.idItem);
  // The comparison relies on the order of TItemType: a type placed before itToDo in the
  // enumeration gets a history page. Without a database there is nothing to load versions from.
  return FItem.DB && (type <= itToDo || type == itPassEntry);
}

// Builds the page, prunes old versions, then loads, fills and sorts the list. Pruning has to come
// before Load, or the list would offer versions that have just been deleted.
void TPropertiesDialog::PrepareHistory()
{
  HistoryTS = new TZELKTabSheet(PageControl1);
  HistoryTS->setObjectName("HistoryTS");
  HistoryTS->SetCaption(GetLangStr(HistoryText).remove(u'&'));
  HistoryVT = new QTreeWidget(HistoryTS);
  HistoryVT->setObjectName("HistoryVT");
  HistoryVT->setRootIsDecorated(false);
  HistoryVT->setSelectionBehavior(QAbstractItemView::SelectRows);
  HistoryVT->setHeaderLabels({GetLangStr(NameColumnText), GetLangStr(TimeColumnText), GetLangStr(EditorColumnText)});
  // The tree's own sorting is not switched on, so the header is made clickable and given its arrow
  // by hand; HistoryVTHeaderClick does the rest.
  HistoryVT->header()->setSectionsClickable(true);
  HistoryVT->header()->setSortIndicatorShown(true);
  // Who made a version matters where several users share the vault: on a server.
  HistoryVT->setColumnHidden(2, ExtractServerName(FItem.DB->DatabaseName()).isEmpty());
  NoHistLab = new QLabel(GetLangStr(NoHistoryText), HistoryVT->viewport());
  NoHistLab->setObjectName("NoHistLab");
  NoHistLab->setAlignment(Qt::AlignHCenter);
  NoHistLab->setWordWrap(true);
  // Laid out by the list's viewport, so the text spans it at whatever width the page gets.
  auto* emptyList = new QVBoxLayout(HistoryVT->viewport());
  emptyList->addSpacing(SPix(30));
  emptyList->addWidget(NoHistLab);
  emptyList->addStretch(1);
  PreviewBtn = new QPushButton(HistoryTS);
  PreviewBtn->setObjectName("PreviewBtn");
  SetTag(PreviewBtn, -PreviewText);
  RestoreBtn = new QPushButton(HistoryTS);
  RestoreBtn->setObjectName("RestoreBtn");
  SetTag(RestoreBtn, -RestoreText);
  SettingsBtn = new QPushButton(HistoryTS);
  SettingsBtn->setObjectName("SettingsBtn");
  SetTag(SettingsBtn, -SettingsText);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PreviewBtn);
  buttons->addWidget(RestoreBtn);
  buttons->addStretch();
  buttons->addWidget(SettingsBtn);
  auto* page = new QVBoxLayout(HistoryTS);
  page->addWidget(HistoryVT);
  page->addLayout(buttons);
  SetLangStr(HistoryTS);

  // Days 0 and steps 0 keep every version: nothing to prune then.
  DeleteItemsHistory(*FItem.DB, Params::Options.PrevVersionsDays, Params::Options.PrevVersionsSteps);
  // Starts with the time column, newest first. It must be set before UpdateHeader, which sorts by
  // it.
  FSortBy = -2;
  // The rows keep bare pointers to the versions in this list. Replacing or reloading it means
  // calling UpdateHistory before any row is used again.
  FHistory = std::make_unique<THistoryList>(*FItem.DB);
  FHistory->Load(FItem.idItem);
  UpdateHistory();
  UpdateHeader();
  NoHistLab->setVisible(HistoryVT->topLevelItemCount() == 0);

  connect(HistoryVT, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  connect(HistoryVT, &QTreeWidget::itemDoubleClicked, this, [this] { PreviewBtnClick(); });
  connect(HistoryVT->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { HistoryVTHeaderClick(column, Qt::LeftButton); });
  connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
  connect(RestoreBtn, &QPushButton::clicked, this, [this] { RestoreBtnClick(); });
  connect(SettingsBtn, &QPushButton::clicked, this, [this] { SettingsBtnClick(); });
}

// Fills the rows in the order they were loaded; UpdateHeader has to follow to sort them. clear()
// deletes the old rows, so no pointer to one may be kept across this call.
void TPropertiesDialog::UpdateHistory()
{
  HistoryVT->clear();
  for (int i = 0; i < FHistory->Count(); ++i)
  {
    THistoryItem* version = (*FHistory)[i];
    auto* row = new TVersionRow(version, &FSortBy);
    row->setText(0, version->FName);
    row->setText(1, DateTimeText(version->LastChanged));
    // The user name is looked up only when the column is visible. A hidden column has no header to
    // click, so its empty texts are not sorted by.
    if (!HistoryVT->isColumnHidden(2))
      row->setText(2, GetUserName(*FItem.DB, version->idEditor));
    HistoryVT->addTopLevelItem(row);
  }
  UpdateButtons();
}

void TPropertiesDialog::UpdateHeader()
{
  const int column = std::abs(FSortBy) - 1;
  // The rows compare by FSortBy with its direction: the view always sorts them ascending.
  HistoryVT->sortItems(column, Qt::AscendingOrder);
  HistoryVT->header()->setSortIndicator(column, FSortBy < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  // Sorting may move the current row out of sight, so it is scrolled back into view.
  if (QTreeWidgetItem* current = HistoryVT->currentItem())
    HistoryVT->scrollToItem(current);
}

// A click on the sorted column turns the direction round, and another column starts ascending.
// From -2 a click on column 1 gives 2, and a click on column 0 gives 1.
void TPropertiesDialog::HistoryVTHeaderClick(int column, Qt::MouseButton button)
{
  if (button != Qt::LeftButton || column < 0)
    return;
  if (std::abs(FSortBy) == column + 1)
    FSortBy = -FSortBy;
  else
    FSortBy = column + 1;
  UpdateHeader();
}

// Restoring needs just a current row. A preview also needs a handler and an item type other than
// itPassEntry.
void TPropertiesDialog::UpdateButtons()
{
  const bool focused = HistoryVT->currentItem() != nullptr;
  RestoreBtn->setEnabled(focused);
  // Only kinds whose editor has a previous-version mode can show one.
  PreviewBtn->setEnabled(focused && GetItemType(FItem.idItem) != itPassEntry && OnPreviewVersion);
}

// Repeats the conditions of UpdateButtons because a double click on a row gets here without
// passing the disabled button. The handler receives the version's idHistory, and the dialog stays
// open.
void TPropertiesDialog::PreviewBtnClick()
{
  auto* row = static_cast<TVersionRow*>(HistoryVT->currentItem());
  if (!row || GetItemType(FItem.idItem) == itPassEntry || !OnPreviewVersion)
    return;
  OnPreviewVersion(this, GetItemType(FItem.idItem), row->FVersion->idHistory);
}

// Restores the chosen version into the item and closes the dialog, whose dates and rows were read
// before the restore.
void TPropertiesDialog::RestoreBtnClick()
{
  auto* row = static_cast<TVersionRow*>(HistoryVT->currentItem());
  if (!row)
    return;
  row->FVersion->Restore(FItem.idItem);
  done(IDOK);
}

void TPropertiesDialog::SettingsBtnClick()
{
  // The dialog is closed first, and the settings get its parent as owner, not the closing dialog
  // itself. The history page exists only in item mode, where ShowProperties ignores the result.
  done(IDCANCEL);
  if (OnShowVersionSettings)
    OnShowVersionSettings(parentWidget());
}

// Copies the values the dialog shows. The size is filled in only for a TMessage. The result of the
// dialog is not needed, because a restore has already been carried out by the version itself.
void ShowProperties(QWidget* owner, TZELKItem& item)
{
  TItemProperties properties;
  properties.DB = &item.GetDB();
  properties.idItem = item.GetidItem();
  properties.Subject = item.GetShortText();
  properties.Created = item.FCreated;
  properties.LastChanged = item.FLastChanged;
  if (const auto* message = dynamic_cast<const TMessage*>(&item))
    properties.MessageSize = message->GetSize();
  TPropertiesDialog dialog(owner, properties);
  dialog.ShowParentModal();
}

// Collects the folder's values, runs the dialog and writes the settings back on IDOK. Without a
// folder list there are no subfolders to count, and the final Store of the list is left out.
void ShowMailFolderProperties(QWidget* owner, TMailFolder& folder)
{
  TMailStatistics mail;
  mail.id = folder.GetidItem();
  mail.Name = folder.GetName();
  mail.QuotaUsage = folder.FQuotaUsage;
  mail.QuotaLimit = folder.FQuotaLimit;
  mail.FolderSettings = true;
  mail.ShowUnread = folder.GetShowUnread() ? Qt::Checked : Qt::Unchecked;
  TMailFolderList* folders = folder.GetFolderList();
  if (folders)
    for (int i = 0; i < folders->Count(); ++i)
    {
      TMailFolder* other = folders->Get(i);
      // HasParent picks the folders whose messages are counted as subfolders, while the check box
      // looks only at those whose FidParent is this folder. If this folder shows unread and one
      // direct child does not, the box starts partly checked; left that way, it is written back as
      // off.
      if (other->HasParent(mail.id))
        mail.Subfolders << other->GetidItem();
      // A direct subfolder that shows otherwise makes the box partly checked.
      if (other->FidParent == mail.id && other->GetShowUnread() != folder.GetShowUnread())
        mail.ShowUnread = Qt::PartiallyChecked;
    }
  const int type = folder.GetType();
  // Template and archive folders get no clean-up page, and further down their days and archive
  // setting are not written either.
  mail.CleanUpPage = type != mftTemplates && type != mftArchive;
  mail.DeleteDays = folder.GetDeleteDays();
  mail.AutoArchive = folder.GetAutoArchive();
  TPropertiesDialog dialog(owner, folder.GetDB(), mail);
  if (dialog.ShowParentModal() != IDOK)
    return;
  folder.SetShowUnread(dialog.ShowUnreadChecked());
  if (mail.CleanUpPage)
  {
    folder.SetDeleteDays(dialog.DeleteDays());
    folder.SetAutoArchive(dialog.MoveToArchive());
    // The Spam folder's days live in its account.
    if (type == mftSpam && folder.GetAccount())
      folder.GetAccount()->Store(false);
  }
  // Stored once, after all the setters have run.
  if (folders)
    folders->Store(false);
}
