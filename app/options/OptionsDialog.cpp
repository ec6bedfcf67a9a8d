#include "app/options/OptionsDialog.h"

#include "app/options/AutoStart.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/core/Status.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/net/WebDAV.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/Colors.h"
#include "foundation/text/DictionaryArchive.h"
#include "foundation/text/PercentEncoding.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/FolderBrowser.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ThreadParam.h"
#include "model/types/DeletedItem.h"
#include "platform/http/HttpDownload.h"
#include "sync/threads/SyncThreadList.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <future>
#include <thread>

namespace
{
constexpr int OptionsCaptionText = /*lang*/ 1400;
constexpr int ApplyText = /*lang*/ 1403;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int PageTexts[TOptionsDialog::PageCount] = {
  /*lang*/ 1404, /*lang*/ 1407, /*lang*/ 1412, /*lang*/ 1449,
  /*lang*/ 1551, /*lang*/ 1597, /*lang*/ 8597, 0};
constexpr int ThemeSystemText = /*lang*/ 363;
constexpr int ThemeNamesText = /*lang*/ 364;  // light|dark
constexpr int FolderTypeTexts[] = {/*lang*/ 1415, /*lang*/ 1417};
constexpr int SignInText = /*lang*/ 1362;
constexpr int ChangeLoginText = /*lang*/ 1363;
constexpr int SignedInText = /*lang*/ 1364;
constexpr int BackupFailedText = /*lang*/ 1365;
constexpr int BackupRunningText = /*lang*/ 1366;
constexpr int UploadWarningText = /*lang*/ 1367;
constexpr int CloudSpaceWarningText = /*lang*/ 1368;
constexpr int NoCloudSpaceText = /*lang*/ 1369;
constexpr int SpaceMailSubjectText = /*lang*/ 1370;
constexpr int SpaceMailBodyText = /*lang*/ 1371;
constexpr int BackupNowText = /*lang*/ 1419;
constexpr int StoppingText = /*lang*/ 6306;
constexpr int StoppedText = /*lang*/ 6307;
constexpr int NoBackupText = /*lang*/ 4474;
constexpr int CheckingSpaceText = /*lang*/ 6664;
constexpr int NoColourText = /*lang*/ 1436;
constexpr int MoreColoursText = /*lang*/ 1437;
constexpr int ShortCutConflictText = /*lang*/ 1505;
constexpr int ShortCutsOffText = /*lang*/ 55;
constexpr int ShortCutsOnText = /*lang*/ 56;
constexpr int NoShortCutText = /*lang*/ 899;
constexpr int InstallingDictsText = /*lang*/ 735;
constexpr int DictStatesText = /*lang*/ 738;
constexpr int SampleText = /*lang*/ 834;
constexpr int PrevVersionLimitsText = /*lang*/ 2635;  // days|steps
constexpr int DeleteVersionsQuestionText = /*lang*/ 2638;
constexpr int DeleteProfileText = /*lang*/ 4226;

// The maker's support address for the cloud space mail.
const QString SupportMail = QStringLiteral("support@zelk.invalid");
// A last backup at this moment is none: the value the settings start with.
const TDateTime NoBackupMoment = TDateTime::FromQDate(QDate(2020, 1, 1));

constexpr int PageRole = Qt::UserRole;
constexpr int ProfileRole = Qt::UserRole + 1;
constexpr int ColourRole = Qt::UserRole;

const QList<TColor> GridColours = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                                   0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0,
                                   0x808080, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0xE3E3E3, 0x626262};
constexpr TColor LightGrid = 0xE3E3E3, DarkGrid = 0x626262;
constexpr TColor LightAlternate = 0xFFEEEE, DarkAlternate = 0x383838;
const int FontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24};

QList<TColor> AlternateColours()
{
  QList<TColor> list = GridColours.mid(6, 16);  // 0x808000 up to 0xA4A0A0
  list << DarkAlternate << LightAlternate;
  return list;
}

QString WithoutAmpersands(QString text)
{
  return text.remove('&');
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, int text)
{
  auto* box = new QCheckBox(parent);
  box->setObjectName(name);
  SetTag(box, -text);
  return box;
}

QSpinBox* NewSpinBox(QWidget* parent, const char* name, int minimum, int maximum)
{
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // An edit that shows 0 is empty: the box beside it says the feature is off.
  if (minimum == 0)
    spin->setSpecialValueText(QStringLiteral(" "));
  return spin;
}

QPushButton* NewButton(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  if (text)
    SetTag(button, -text);
  return button;
}

QLabel* NewLabel(QWidget* parent, int text)
{
  auto* label = new QLabel(parent);
  SetTag(label, -text);
  return label;
}

// A box with its value beside it: checking it with the value at 0 proposes startValue,
// unchecking it sets 0, and the box follows the value.
void LinkBoxAndValue(QCheckBox* box, QSpinBox* value, int startValue, const std::function<void()>& changed)
{
  QObject::connect(box, &QCheckBox::clicked, value, [box, value, startValue] {
    if (box->isChecked() && value->value() == 0)
      value->setValue(startValue);
    else if (!box->isChecked())
      value->setValue(0);
  });
  QObject::connect(value, &QSpinBox::valueChanged, box, [box, changed](int v) {
    box->setChecked(v > 0);
    changed();
  });
}

QPixmap Swatch(TColor colour, QSize size)
{
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  painter.setBrush(ColorToQColor(colour));
  painter.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
  return pixmap;
}

// Every colour of the list as a swatch, then the extra item for a colour of the user's own.
// The item of the selected colour is selected; when the list lacks it, the extra item holds it.
void LoadColourList(QComboBox* combo, const QList<TColor>& colours, TColor selected)
{
  combo->clear();
  const QSize size = combo->iconSize();
  int selectedIndex = -1;
  for (const TColor colour : colours)
  {
    if (colour == clNone)
      combo->addItem(GetLangStr(NoColourText), QVariant::fromValue<uint32_t>(colour));
    else
      combo->addItem(QIcon(Swatch(colour, size)), QString(), QVariant::fromValue<uint32_t>(colour));
    if (colour == selected && selectedIndex < 0)
      selectedIndex = combo->count() - 1;
  }
  if (selectedIndex < 0)
  {
    combo->addItem(QIcon(Swatch(selected, size)), GetLangStr(MoreColoursText), QVariant::fromValue<uint32_t>(selected));
    selectedIndex = combo->count() - 1;
  }
  else
    combo->addItem(GetLangStr(MoreColoursText), QVariant::fromValue<uint32_t>(clNone));
  combo->setCurrentIndex(selectedIndex);
}

TColor SelectedColour(const QComboBox* combo)
{
  return TColor(combo->currentData(ColourRole).toUInt());
}

// The available dictionaries: the name, and from 60 % of the width on, after a line, the
// state of the row.
class TAvailDictsDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QStyleOptionViewItem nameOption(option);
    const int split = option.rect.left() + option.rect.width() * 6 / 10;
    nameOption.rect.setRight(split - 1);
    QStyledItemDelegate::paint(painter, nameOption, index);
    QRect stateRect = option.rect;
    stateRect.setLeft(split);
    if (option.state & QStyle::State_Selected)
      painter->fillRect(stateRect, option.palette.highlight());
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(split, option.rect.top(), split, option.rect.bottom());
    painter->setPen(
      option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(stateRect.adjusted(SPix(6), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      GetLangSubStr(DictStatesText, index.data(Qt::UserRole).toInt()));
    painter->restore();
  }
};

QString g_DictDownloadBase;
}

const char* const TOptionsDialog::PageNames[PageCount] = {"GeneralTS",  "AutoSaveTS",   "BackupTS",       "ShortCutsTS",
                                                          "SpellingTS", "AppearanceTS", "PrevVersionsTS", "SyncTS"};

QString DictDownloadBase()
{
  return g_DictDownloadBase.isEmpty() ? Params::ProductInfo[Params::piWebAddress] : g_DictDownloadBase;
}

void SetDictDownloadBase(const QString& base)
{
  g_DictDownloadBase = base;
}

TOptionsDialog::TOptionsDialog(QWidget* owner, TDatabase* DB, const QString& StartPage)
  : TParentModalForm(owner), FDB(DB), FStartPage(StartPage.isEmpty() ? LastOptionsPage : StartPage)
{
  setObjectName("OptionsDialog");
  SetTag(this, -OptionsCaptionText);
  setSizeGripEnabled(true);

  ContentsVT = new QTreeWidget(this);
  ContentsVT->setObjectName("ContentsVT");
  ContentsVT->setHeaderHidden(true);
  ContentsVT->setRootIsDecorated(false);
  ContentsVT->setIndentation(0);
  ContentsVT->setFixedWidth(SPix(this, 170));
  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");
  const std::function<QWidget*(TOptionsDialog*)> makers[PageCount] = {
    &TOptionsDialog::MakeGeneralPage,      &TOptionsDialog::MakeAutoSavePage, &TOptionsDialog::MakeBackupPage,
    &TOptionsDialog::MakeShortCutsPage,    &TOptionsDialog::MakeSpellingPage, &TOptionsDialog::MakeAppearancePage,
    &TOptionsDialog::MakePrevVersionsPage, &TOptionsDialog::MakeSyncPage};
  for (int page = 0; page < PageCount; ++page)
  {
    QWidget* widget = makers[page](this);
    widget->setObjectName(PageNames[page]);
    Pages->addWidget(widget);
  }

  OKBtn = NewButton(this, "OKBtn", OKText);
  OKBtn->setDefault(true);
  CancelBtn = NewButton(this, "CancelBtn", CancelText);
  ApplyBtn = NewButton(this, "ApplyBtn", ApplyText);
  connect(OKBtn, &QPushButton::clicked, this, &TOptionsDialog::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TOptionsDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, &TOptionsDialog::ApplyBtnClick);

  auto* top = new QHBoxLayout;
  top->addWidget(ContentsVT);
  top->addWidget(Pages, 1);
  auto* buttons = DialogLayout::ButtonRow({OKBtn, CancelBtn, ApplyBtn});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(SPix(this, 720), SPix(this, 500));

  // Opening: colours of the page tree, the database's profiles and previous versions.
  const bool dark = Params::IsZELKDarkTheme();
  ContentsVT->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; }").arg(dark ? "#262626" : "#FAFAFA"));
  if (FDB && FDB->Connected())
  {
    FThreadParams = std::make_unique<TThreadParamList>(*FDB);
    FThreadParams->LoadAll();
    // Both limits at 0 mean "keep every version" (DeleteItemsHistory), never "keep none".
    DeleteItemsHistory(*FDB, Params::Options.PrevVersionsDays, Params::Options.PrevVersionsSteps);
  }
  SetLangStr(this);
  // The program's name does not belong in the option's caption.
  QString tooltips = DisableTooltipsCB->text();
  if (const int at = tooltips.indexOf(" ZELK"); at >= 0)
    DisableTooltipsCB->setText(tooltips.remove(at, 5));
  MakeContents();
  SetParams();
  FSetParams = false;
  ApplyBtn->setEnabled(false);
}

TOptionsDialog::~TOptionsDialog() = default;

QWidget* TOptionsDialog::MakeGeneralPage()
{
  auto* page = new QWidget;
  MinimizeCB = NewCheckBox(page, "MinimizeCB", /*lang*/ 1401);
  AutoRunCB = NewCheckBox(page, "AutoRunCB", /*lang*/ 1402);
  MinOnCloseCB = NewCheckBox(page, "MinOnCloseCB", /*lang*/ 1411);
  DisableTooltipsCB = NewCheckBox(page, "DisableTooltipsCB", /*lang*/ 1559);
  StoreStatisticsCB = NewCheckBox(page, "StoreStatisticsCB", /*lang*/ 1498);
  PassClearCBCB = NewCheckBox(page, "PassClearCBCB", /*lang*/ 1584);
  PassClearCBUD = NewSpinBox(page, "PassClearCBUD", 1, 999);
  PassShowIconCB = NewCheckBox(page, "PassShowIconCB", /*lang*/ 1573);
  PassShowPassCB = NewCheckBox(page, "PassShowPassCB", /*lang*/ 1574);
  PassAutoGenCB = NewCheckBox(page, "PassAutoGenCB", /*lang*/ 1576);
  SyncFullLogsCB = NewCheckBox(page, "SyncFullLogsCB", /*lang*/ 1555);
  CompatibleVaultsCB = NewCheckBox(page, "CompatibleVaultsCB", /*lang*/ 3362);
  LogsFolderLbl = NewLabel(page, /*lang*/ 1405);
  LogsFolderLbl->setObjectName("LogsFolderLbl");
  LogsFolderLbl->setCursor(Qt::PointingHandCursor);
  QFont underlined = LogsFolderLbl->font();
  underlined.setUnderline(true);
  LogsFolderLbl->setFont(underlined);
  LogsFolderLbl->installEventFilter(this);

  auto* clipboard = new QHBoxLayout;
  clipboard->addWidget(PassClearCBCB);
  clipboard->addWidget(PassClearCBUD);
  clipboard->addStretch();
  auto* layout = new QVBoxLayout(page);
  for (QCheckBox* box : {MinimizeCB, MinOnCloseCB, AutoRunCB, DisableTooltipsCB, StoreStatisticsCB})
    layout->addWidget(box);
  layout->addSpacing(SPix(page, 8));
  layout->addLayout(clipboard);
  for (QCheckBox* box : {PassShowIconCB, PassShowPassCB, PassAutoGenCB, SyncFullLogsCB, CompatibleVaultsCB})
    layout->addWidget(box);
  layout->addStretch();
  layout->addWidget(LogsFolderLbl);

  for (QCheckBox* box : page->findChildren<QCheckBox*>())
    connect(box, &QCheckBox::toggled, this, &TOptionsDialog::UpdateButtons);
  connect(PassClearCBUD, &QSpinBox::valueChanged, this, &TOptionsDialog::UpdateButtons);
  connect(PassClearCBCB, &QCheckBox::toggled, PassClearCBUD, &QSpinBox::setEnabled);
  return page;
}

QWidget* TOptionsDialog::MakeAutoSavePage()
{
  auto* page = new QWidget;
  AutoSaveCB = NewCheckBox(page, "AutoSaveCB", /*lang*/ 1408);
  AutoSaveUD = NewSpinBox(page, "AutoSaveUD", 0, 120);
  MinimSaveCB = NewCheckBox(page, "MinimSaveCB", /*lang*/ 1410);
  LinkBoxAndValue(AutoSaveCB, AutoSaveUD, 1, [this] { UpdateButtons(); });
  connect(MinimSaveCB, &QCheckBox::toggled, this, &TOptionsDialog::UpdateButtons);
  auto* row = new QHBoxLayout;
  row->addWidget(AutoSaveCB);
  row->addWidget(AutoSaveUD);
  row->addWidget(NewLabel(page, /*lang*/ 1409));
  row->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(row);
  layout->addWidget(MinimSaveCB);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::MakeBackupPage()
{
  auto* page = new QWidget;
  BackupFolderCB = NewCheckBox(page, "BackupFolderCB", /*lang*/ 1413);
  BackupFolderTypeCB = new QComboBox(page);
  BackupFolderTypeCB->setObjectName("BackupFolderTypeCB");
  SelFolderEd = new QLineEdit(page);
  SelFolderEd->setObjectName("SelFolderEd");
  BrowseBtn = NewButton(page, "BrowseBtn", /*lang*/ 40);
  BackupOnlineCB = NewCheckBox(page, "BackupOnlineCB", /*lang*/ 4202);
  BackupServiceCB = new QComboBox(page);
  BackupServiceCB->setObjectName("BackupServiceCB");
  BackupServiceCB->addItem(QStringLiteral("ZELK Cloud"));
  BackupAuthBtn = NewButton(page, "BackupAuthBtn", 0);
  BackupIntUD = NewSpinBox(page, "BackupIntUD", 1, 240);
  BackupCopUD = NewSpinBox(page, "BackupCopUD", 1, 100);
  BackupLastLbl = new QLabel(page);
  BackupLastLbl->setObjectName("BackupLastLbl");
  BackupSizeLbl = new QLabel(page);
  BackupSizeLbl->setObjectName("BackupSizeLbl");
  connect(BackupSizeLbl, &QLabel::linkActivated, this, [this] { BackupWarning(true); });
  BackupBtn = NewButton(page, "BackupBtn", 0);
  BackupTimer = new QTimer(this);
  BackupTimer->setInterval(1000);
  connect(BackupTimer, &QTimer::timeout, this, [this] {
    if (!FDB || !FDB->BackupRunning())
    {
      BackupTimer->stop();
      UpdateBackupInfo();
    }
  });

  auto* where = new QGroupBox(page);
  SetTag(where, -/*lang*/ 1416);
  auto* whereLayout = new QGridLayout(where);
  whereLayout->addWidget(BackupFolderCB, 0, 0);
  whereLayout->addWidget(BackupFolderTypeCB, 0, 1, 1, 2);
  whereLayout->addWidget(SelFolderEd, 1, 1);
  whereLayout->addWidget(BrowseBtn, 1, 2);
  whereLayout->addWidget(BackupOnlineCB, 2, 0);
  whereLayout->addWidget(BackupServiceCB, 2, 1);
  whereLayout->addWidget(BackupAuthBtn, 2, 2);
  whereLayout->setColumnStretch(1, 1);

  auto* when = new QFormLayout;
  when->addRow(NewLabel(page, /*lang*/ 1414), BackupIntUD);
  when->addRow(NewLabel(page, /*lang*/ 1418), BackupCopUD);
  auto* last = new QGroupBox(page);
  SetTag(last, -/*lang*/ 1420);
  auto* lastLayout = new QGridLayout(last);
  lastLayout->addWidget(BackupLastLbl, 0, 0);
  lastLayout->addWidget(BackupSizeLbl, 1, 0);
  lastLayout->addWidget(BackupBtn, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  lastLayout->setColumnStretch(0, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(where);
  layout->addLayout(when);
  layout->addWidget(last);
  layout->addStretch();

  for (QCheckBox* box : {BackupFolderCB, BackupOnlineCB})
    connect(box, &QCheckBox::clicked, this, &TOptionsDialog::BackupFolderRBClick);
  for (QComboBox* combo : {BackupFolderTypeCB, BackupServiceCB})
    connect(combo, &QComboBox::activated, this, &TOptionsDialog::BackupFolderRBClick);
  connect(SelFolderEd, &QLineEdit::textEdited, this, &TOptionsDialog::BackupFolderRBClick);
  for (QSpinBox* spin : {BackupIntUD, BackupCopUD})
    connect(spin, &QSpinBox::valueChanged, this, [this] {
      if (!FSetParams)
        BackupFolderRBClick();
    });
  connect(BrowseBtn, &QPushButton::clicked, this, [this] {
    QString folder = SelFolderEd->text();
    if (FolderBrowserExecute(this, WithoutAmpersands(GetLangStr(FolderTypeTexts[1])), folder))
    {
      SelFolderEd->setText(folder);
      BackupFolderRBClick();
    }
  });
  connect(BackupBtn, &QPushButton::clicked, this, &TOptionsDialog::BackupBtnClick);
  connect(BackupAuthBtn, &QPushButton::clicked, this, &TOptionsDialog::BackupAuthBtnClick);
  return page;
}

QWidget* TOptionsDialog::MakeShortCutsPage()
{
  auto* page = new QWidget;
  ShortCutsVT = new QTreeWidget(page);
  ShortCutsVT->setObjectName("ShortCutsVT");
  ShortCutsVT->setHeaderHidden(true);
  ShortCutsVT->installEventFilter(this);
  ShortCutHK = new QLineEdit(page);
  ShortCutHK->setObjectName("ShortCutHK");
  ShortCutHK->setReadOnly(true);
  ShortCutNoneBtn = NewButton(page, "ShortCutNoneBtn", /*lang*/ 61);
  ShortCutResetBtn = NewButton(page, "ShortCutResetBtn", /*lang*/ 57);
  ShortCutDisableBtn = NewButton(page, "ShortCutDisableBtn", 0);
  connect(ShortCutsVT, &QTreeWidget::currentItemChanged, this, [this] { ShortCutsVTFocus(); });
  connect(ShortCutNoneBtn, &QPushButton::clicked, this, &TOptionsDialog::ShortCutNoneBtnClick);
  connect(ShortCutResetBtn, &QPushButton::clicked, this, &TOptionsDialog::ShortCutResetBtnClick);
  connect(ShortCutDisableBtn, &QPushButton::clicked, this, &TOptionsDialog::ShortCutDisableBtnClick);

  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(NewLabel(page, /*lang*/ 1503));
  keyRow->addWidget(ShortCutHK, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ShortCutNoneBtn);
  buttons->addWidget(ShortCutResetBtn);
  buttons->addStretch();
  buttons->addWidget(ShortCutDisableBtn);
  auto* layout = new QVBoxLayout(page);
  auto* hint = NewLabel(page, /*lang*/ 1504);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addWidget(ShortCutsVT, 1);
  layout->addLayout(keyRow);
  layout->addLayout(buttons);
  return page;
}

QWidget* TOptionsDialog::MakeSpellingPage()
{
  auto* page = new QWidget;
  SpellCheckCB = NewCheckBox(page, "SpellCheckCB", /*lang*/ 1579);
  DictionariesLB = new QListWidget(page);
  DictionariesLB->setObjectName("DictionariesLB");
  AvailDictsLB = new QListWidget(page);
  AvailDictsLB->setObjectName("AvailDictsLB");
  AvailDictsLB->setItemDelegate(new TAvailDictsDelegate(AvailDictsLB));
  DictDownloadBtn = NewButton(page, "DictDownloadBtn", /*lang*/ 2419);
  connect(SpellCheckCB, &QCheckBox::toggled, this, &TOptionsDialog::UpdateButtons);
  connect(DictionariesLB, &QListWidget::itemChanged, this, &TOptionsDialog::UpdateButtons);
  connect(AvailDictsLB, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!FSetParams)
      AvailDictsLBClickCheck(AvailDictsLB->row(item));
  });
  connect(DictDownloadBtn, &QPushButton::clicked, this, &TOptionsDialog::DictDownloadBtnClick);

  auto* lists = new QGridLayout;
  lists->addWidget(NewLabel(page, /*lang*/ 1552), 0, 0);
  lists->addWidget(NewLabel(page, /*lang*/ 1553), 0, 1);
  lists->addWidget(DictionariesLB, 1, 0);
  lists->addWidget(AvailDictsLB, 1, 1);
  lists->addWidget(DictDownloadBtn, 2, 1, Qt::AlignRight);
  lists->setColumnStretch(0, 2);
  lists->setColumnStretch(1, 3);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(SpellCheckCB);
  layout->addLayout(lists, 1);
  return page;
}

QWidget* TOptionsDialog::MakeAppearancePage()
{
  auto* page = new QWidget;
  FontSizeCB = new QComboBox(page);
  FontSizeCB->setObjectName("FontSizeCB");
  FontSizeCB->setEditable(true);
  for (const int size : FontSizes)
    FontSizeCB->addItem(QString::number(size));
  const QSize swatch(SPix(page, 90), SPix(page, 14));
  GridLinesColorCB = new QComboBox(page);
  GridLinesColorCB->setObjectName("GridLinesColorCB");
  AlternateLinesColorCB = new QComboBox(page);
  AlternateLinesColorCB->setObjectName("AlternateLinesColorCB");
  GridLinesDefaultBtn = NewButton(page, "GridLinesDefaultBtn", /*lang*/ 6429);
  AlternateLinesDefaultBtn = NewButton(page, "AlternateLinesDefaultBtn", /*lang*/ 6429);
  for (QComboBox* combo : {GridLinesColorCB, AlternateLinesColorCB})
  {
    combo->setIconSize(swatch);
    combo->setMaxVisibleItems(14);
  }
  ThemeCB = new QComboBox(page);
  ThemeCB->setObjectName("ThemeCB");
  FontPreview = new QTableWidget(4, 3, page);
  FontPreview->setObjectName("FontPreview");
  FontPreview->verticalHeader()->hide();
  FontPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FontPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FontPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
  FontPreview->setAlternatingRowColors(true);
  FontPreview->setFocusPolicy(Qt::NoFocus);

  connect(FontSizeCB, &QComboBox::currentTextChanged, this, [this] {
    UpdateFontPreview();
    UpdateButtons();
  });
  connect(GridLinesColorCB, &QComboBox::activated, this,
          [this] { ColorCBSelect(GridLinesColorCB, GridLinesDefaultBtn); });
  connect(AlternateLinesColorCB, &QComboBox::activated, this,
          [this] { ColorCBSelect(AlternateLinesColorCB, AlternateLinesDefaultBtn); });
  connect(GridLinesDefaultBtn, &QPushButton::clicked, this,
          [this] { ColorDefaultClick(GridLinesColorCB, GridLinesDefaultBtn, true); });
  connect(AlternateLinesDefaultBtn, &QPushButton::clicked, this,
          [this] { ColorDefaultClick(AlternateLinesColorCB, AlternateLinesDefaultBtn, false); });
  connect(ThemeCB, &QComboBox::currentIndexChanged, this, &TOptionsDialog::UpdateButtons);

  auto* grid = new QGridLayout;
  grid->addWidget(NewLabel(page, /*lang*/ 362), 0, 0);
  grid->addWidget(ThemeCB, 0, 1);
  grid->addWidget(NewLabel(page, /*lang*/ 1598), 1, 0);
  grid->addWidget(FontSizeCB, 1, 1);
  grid->addWidget(NewLabel(page, /*lang*/ 1599), 2, 0);
  grid->addWidget(GridLinesColorCB, 2, 1);
  grid->addWidget(GridLinesDefaultBtn, 2, 2);
  grid->addWidget(NewLabel(page, /*lang*/ 1600), 3, 0);
  grid->addWidget(AlternateLinesColorCB, 3, 1);
  grid->addWidget(AlternateLinesDefaultBtn, 3, 2);
  grid->setColumnStretch(3, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(grid);
  layout->addWidget(FontPreview);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::MakePrevVersionsPage()
{
  auto* page = new QWidget;
  PrevVerDaysCB = new QCheckBox(page);
  PrevVerDaysCB->setObjectName("PrevVerDaysCB");
  PrevVerDaysUD = NewSpinBox(page, "PrevVerDaysUD", 0, 1000);
  PrevVerStepsCB = new QCheckBox(page);
  PrevVerStepsCB->setObjectName("PrevVerStepsCB");
  PrevVerStepsUD = NewSpinBox(page, "PrevVerStepsUD", 0, 1000);
  PrevVerDelBtn = NewButton(page, "PrevVerDelBtn", /*lang*/ 2636);
  LinkBoxAndValue(PrevVerDaysCB, PrevVerDaysUD, 90, [this] { UpdateButtons(); });
  LinkBoxAndValue(PrevVerStepsCB, PrevVerStepsUD, 100, [this] { UpdateButtons(); });
  connect(PrevVerDelBtn, &QPushButton::clicked, this, &TOptionsDialog::PrevVerDelBtnClick);
  auto* grid = new QGridLayout;
  grid->addWidget(PrevVerDaysCB, 0, 0);
  grid->addWidget(PrevVerDaysUD, 0, 1);
  grid->addWidget(PrevVerStepsCB, 1, 0);
  grid->addWidget(PrevVerStepsUD, 1, 1);
  grid->setColumnStretch(2, 1);
  auto* layout = new QVBoxLayout(page);
  auto* hint = NewLabel(page, /*lang*/ 2637);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addLayout(grid);
  layout->addSpacing(SPix(page, 8));
  layout->addWidget(PrevVerDelBtn, 0, Qt::AlignLeft);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::MakeSyncPage()
{
  auto* page = new QWidget;
  SyncLoginEd = new QLineEdit(page);
  SyncLoginEd->setObjectName("SyncLoginEd");
  SyncPassEd = new QLineEdit(page);
  SyncPassEd->setObjectName("SyncPassEd");
  SyncPassEd->setEchoMode(QLineEdit::Password);
  OnStartCB = NewCheckBox(page, "OnStartCB", /*lang*/ 4209);
  OnExitCB = NewCheckBox(page, "OnExitCB", /*lang*/ 4210);
  RunEveryCB = NewCheckBox(page, "RunEveryCB", /*lang*/ 4223);
  RunEveryUD = NewSpinBox(page, "RunEveryUD", 0, 1000);
  SyncDeleteBtn = NewButton(page, "SyncDeleteBtn", DeleteProfileText);
  LinkBoxAndValue(RunEveryCB, RunEveryUD, 60, [this] { UpdateButtons(); });
  for (QLineEdit* edit : {SyncLoginEd, SyncPassEd})
    connect(edit, &QLineEdit::textEdited, this, &TOptionsDialog::UpdateButtons);
  for (QCheckBox* box : {OnStartCB, OnExitCB})
    connect(box, &QCheckBox::toggled, this, &TOptionsDialog::UpdateButtons);
  connect(SyncDeleteBtn, &QPushButton::clicked, this, &TOptionsDialog::SyncDeleteBtnClick);
  auto* form = new QFormLayout;
  form->addRow(NewLabel(page, /*lang*/ 97), SyncLoginEd);
  form->addRow(NewLabel(page, /*lang*/ 91), SyncPassEd);
  auto* every = new QHBoxLayout;
  every->addWidget(RunEveryCB);
  every->addWidget(RunEveryUD);
  every->addWidget(NewLabel(page, /*lang*/ 1409));
  every->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(OnStartCB);
  layout->addWidget(OnExitCB);
  layout->addLayout(every);
  layout->addStretch();
  layout->addWidget(SyncDeleteBtn, 0, Qt::AlignLeft);
  return page;
}

void TOptionsDialog::MakeContents()
{
  QTreeWidgetItem* focus = nullptr;
  for (int page = 0; page < pgSync; ++page)
  {
    auto* node = new QTreeWidgetItem(ContentsVT, {GetLangStr(PageTexts[page])});
    node->setData(0, PageRole, page);
    node->setData(0, ProfileRole, 0);
    if (FStartPage == PageNames[page])
      focus = node;
    if (page == pgPrevVersions && FThreadParams)
      for (int i = 0; i < FThreadParams->Count(); ++i)
      {
        TThreadParam* param = FThreadParams->Get(i);
        if (param->FSyncType != stZELKCloud)
          continue;
        auto* profile = new QTreeWidgetItem(ContentsVT, {param->FName});
        profile->setData(0, PageRole, int(pgSync));
        profile->setData(0, ProfileRole, param->FidThreadParam);
        if (FStartPage == QString::number(param->FidThreadParam))
          focus = profile;
      }
  }
  for (int i = 0; i < ContentsVT->topLevelItemCount(); ++i)
    ContentsVT->topLevelItem(i)->setSizeHint(0, QSize(0, SPix(this, 26)));
  connect(ContentsVT, &QTreeWidget::currentItemChanged, this, &TOptionsDialog::ContentsVTFocusChanged);
  ContentsVT->setCurrentItem(focus ? focus : ContentsVT->topLevelItem(0));
}

int TOptionsDialog::CurrentPage() const
{
  return Pages->currentIndex();
}

int32_t TOptionsDialog::CurrentProfileId() const
{
  const QTreeWidgetItem* node = ContentsVT->currentItem();
  return node ? node->data(0, ProfileRole).toInt() : 0;
}

void TOptionsDialog::ShowPage(int page, int32_t profileId)
{
  for (int i = 0; i < ContentsVT->topLevelItemCount(); ++i)
  {
    QTreeWidgetItem* node = ContentsVT->topLevelItem(i);
    if (node->data(0, PageRole).toInt() == page && node->data(0, ProfileRole).toInt() == profileId)
      ContentsVT->setCurrentItem(node);
  }
}

void TOptionsDialog::ContentsVTFocusChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
  if (previous && FSelectedThreadParam && previous->data(0, ProfileRole).toInt() != 0)
    SyncParamsStore(FSelectedThreadParam);
  FSelectedThreadParam = nullptr;
  if (!current)
    return;
  const int page = current->data(0, PageRole).toInt();
  Pages->setCurrentIndex(page);
  if (page == pgSync && FThreadParams)
  {
    FSelectedThreadParam = FThreadParams->FindParam(current->data(0, ProfileRole).toInt());
    if (FSelectedThreadParam)
      SyncParamsLoad(FSelectedThreadParam);
  }
}

void TOptionsDialog::SyncParamsLoad(TThreadParam* param)
{
  const bool wasSetting = FSetParams;
  FSetParams = true;
  SyncLoginEd->setText(param->FLogin);
  SyncPassEd->setText(param->FPassword);
  OnStartCB->setChecked(param->FRun & ThreadRunBit(trOnStart));
  OnExitCB->setChecked(param->FRun & ThreadRunBit(trOnExit));
  RunEveryUD->setValue(std::clamp(param->FRunEvery, 0, 1000));
  RunEveryCB->setChecked(param->FRunEvery > 0);
  FSetParams = wasSetting;
}

void TOptionsDialog::SyncParamsStore(TThreadParam* param)
{
  param->SetLogin(SyncLoginEd->text());
  param->SetPassword(SyncPassEd->text());
  param->SetItemTypes(ItemTypeBit(itPassEntry));
  TThreadRuns runs = 0;
  if (OnStartCB->isChecked())
    runs |= ThreadRunBit(trOnStart);
  if (OnExitCB->isChecked())
    runs |= ThreadRunBit(trOnExit);
  param->SetRun(runs);
  param->SetRunEvery(RunEveryUD->value());
  param->SetDirection(sd2Way);
}

void TOptionsDialog::SyncDeleteBtnClick()
{
  QTreeWidgetItem* node = ContentsVT->currentItem();
  if (!node || !FSelectedThreadParam)
    return;
  // Deleted on OK; until then only flagged.
  FSelectedThreadParam->SetSyncType(stUnknown);
  FSelectedThreadParam = nullptr;
  const int index = ContentsVT->indexOfTopLevelItem(node);
  delete ContentsVT->takeTopLevelItem(index);
  ContentsVT->setCurrentItem(ContentsVT->topLevelItem(std::max(0, index - 1)));
  ApplyBtn->setEnabled(true);
}

void TOptionsDialog::SetParams()
{
  // General
  MinimizeCB->setChecked(Params::Options.MinimizeToTray);
  AutoRunCB->setChecked(AutoStartEnabled());
  MinOnCloseCB->setChecked(Params::Options.MinimizeOnClose);
  DisableTooltipsCB->setChecked(Params::Options.DisableTooltips);
  StoreStatisticsCB->setChecked(Params::Options.StoreStatistics);
  const int clear = Params::Passwords.ClearCBSecondsAfter;
  PassClearCBCB->setChecked(clear > 0);
  PassClearCBUD->setValue(clear > 0 ? std::min(clear, 999) : 60);
  PassClearCBUD->setEnabled(clear > 0);
  PassShowIconCB->setChecked(Params::Passwords.ShowIcon);
  PassShowPassCB->setChecked(Params::Passwords.ShowPassField);
  PassAutoGenCB->setChecked(Params::Passwords.AutoGenerate);
  SyncFullLogsCB->setChecked(Params::Sync.FullLogs.load());
  CompatibleVaultsCB->setChecked(Params::Security.CompatibleVaults);
  // Auto-save
  AutoSaveUD->setValue(std::clamp(Params::Options.AutoSaveTime, 0, 120));
  AutoSaveCB->setChecked(Params::Options.AutoSaveTime > 0);
  MinimSaveCB->setChecked(Params::Options.MinimSave);
  // Backup
  BackupFolderTypeCB->clear();
  for (const int text : FolderTypeTexts)
    BackupFolderTypeCB->addItem(WithoutAmpersands(GetLangStr(text)));
  BackupFolderCB->setChecked(Params::Backup.FolderType >= 0);
  BackupFolderTypeCB->setCurrentIndex(std::clamp(Params::Backup.FolderType, 0, 1));
  BackupOnlineCB->setChecked(Params::Backup.OnlineType >= 0);
  SelFolderEd->setText(Params::Backup.Folder.isEmpty() && !DatabaseFileName().isEmpty()
                         ? IncludeTrailingPathDelimiter(QFileInfo(DatabaseFileName()).absolutePath())
                         : Params::Backup.Folder);
  BackupIntUD->setValue(Params::Backup.Interval);
  BackupCopUD->setValue(Params::Backup.Copies);
  BackupFolderRBClick();
  UpdateBackupInfo();
  UpdateBackupAuthBtn();
  // Appearance
  FontSizeCB->setCurrentText(QString::number(Params::MainForm.FontSize));
  FillColorLists();
  ThemeCB->clear();
  ThemeCB->addItem(GetLangStr(ThemeSystemText));
  ThemeCB->addItem(GetLangSubStr(ThemeNamesText, 0));
  ThemeCB->addItem(GetLangSubStr(ThemeNamesText, 1));
  ThemeCB->setCurrentIndex(Params::Options.Theme == 2 ? 0 : std::clamp(Params::Options.Theme, 0, 1) + 1);
  for (int column = 0; column < 3; ++column)
    FontPreview->setHorizontalHeaderItem(column, new QTableWidgetItem(GetLangStr(SampleText).toUpper()));
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      FontPreview->setItem(row, column, new QTableWidgetItem(GetLangStr(SampleText)));
  UpdateFontPreview();
  // Spelling
  SpellCheckCB->setChecked(Params::Options.SpellCheckModules & 0x400);
  UpdateDicts();
  // Shortcuts
  UpdateShortCutsTree();
  ShortCutsVT->setEnabled(Params::ShortCuts.Enabled);
  ShortCutHK->setEnabled(Params::ShortCuts.Enabled);
  ShortCutDisableBtn->setText(GetLangStr(Params::ShortCuts.Enabled ? ShortCutsOffText : ShortCutsOnText));
  // Previous versions
  PrevVerDaysUD->setValue(std::clamp(Params::Options.PrevVersionsDays, 0, 1000));
  PrevVerDaysCB->setChecked(Params::Options.PrevVersionsDays > 0);
  PrevVerStepsUD->setValue(std::clamp(Params::Options.PrevVersionsSteps, 0, 1000));
  PrevVerStepsCB->setChecked(Params::Options.PrevVersionsSteps > 0);
  PrevVerDaysCB->setText(GetLangSubStr(PrevVersionLimitsText, 0));
  PrevVerStepsCB->setText(GetLangSubStr(PrevVersionLimitsText, 1));
  const bool open = FDB && FDB->Connected();
  PrevVerDelBtn->setVisible(open);
  PrevVerDelBtn->setEnabled(open && GetHistoryCount(*FDB) > 0);
}

void TOptionsDialog::FillColorLists()
{
  LoadColourList(GridLinesColorCB, GridColours, TColor(Params::Options.GridLinesColor));
  LoadColourList(AlternateLinesColorCB, AlternateColours(), TColor(Params::Options.AlternateLinesColor));
  GridLinesDefaultBtn->setEnabled(false);
  AlternateLinesDefaultBtn->setEnabled(false);
}

void TOptionsDialog::ColorCBSelect(QComboBox* combo, QPushButton* defaultBtn)
{
  if (combo->currentIndex() == combo->count() - 1)
  {
    TColor current = SelectedColour(combo);
    const QColor chosen = QColorDialog::getColor(current == clNone ? Qt::white : ColorToQColor(current), this);
    if (chosen.isValid())
    {
      const TColor colour = QColorToColor(chosen);
      combo->setItemData(combo->currentIndex(), QVariant::fromValue<uint32_t>(colour), ColourRole);
      combo->setItemIcon(combo->currentIndex(), QIcon(Swatch(colour, combo->iconSize())));
    }
  }
  defaultBtn->setEnabled(true);
  UpdateFontPreview();
  UpdateButtons();
}

void TOptionsDialog::ColorDefaultClick(QComboBox* combo, QPushButton* defaultBtn, bool grid)
{
  const bool dark = Params::IsZELKDarkTheme();
  const TColor colour = grid ? (dark ? DarkGrid : LightGrid) : (dark ? DarkAlternate : LightAlternate);
  LoadColourList(combo, grid ? GridColours : AlternateColours(), colour);
  defaultBtn->setEnabled(false);
  UpdateFontPreview();
  UpdateButtons();
}

void TOptionsDialog::UpdateFontPreview()
{
  bool ok = false;
  const int size = FontSizeCB->currentText().toInt(&ok);
  QFont font = FontPreview->font();
  if (ok && size > 0 && size <= 72)
    font.setPointSize(size);
  FontPreview->setFont(font);
  const int textHeight = QFontMetrics(font).height();
  const int rowHeight = textHeight + (font.pointSize() < 10 ? 5 : 7);
  for (int row = 0; row < 4; ++row)
    FontPreview->setRowHeight(row, rowHeight + (row == 0 ? 2 : 0));
  const QColor grid = ColorToQColor(SelectedColour(GridLinesColorCB));
  QPalette palette = FontPreview->palette();
  palette.setColor(QPalette::AlternateBase, ColorToQColor(SelectedColour(AlternateLinesColorCB)));
  FontPreview->setPalette(palette);
  // The selected row shows as in a focused list, although the preview never takes the focus.
  const QPalette& colours = FontPreview->palette();
  FontPreview->setStyleSheet(
    QStringLiteral("QTableWidget { gridline-color: %1; selection-background-color: %2; selection-color: %3; }")
      .arg(grid.name(), colours.color(QPalette::Active, QPalette::Highlight).name(),
           colours.color(QPalette::Active, QPalette::HighlightedText).name()));
  FontPreview->selectRow(2);
  int height = FontPreview->horizontalHeader()->sizeHint().height() + 2 * FontPreview->frameWidth();
  for (int row = 0; row < 4; ++row)
    height += FontPreview->rowHeight(row);
  FontPreview->setFixedHeight(height);
}

void TOptionsDialog::UpdateButtons()
{
  if (!FSetParams)
    ApplyBtn->setEnabled(true);
}

QString TOptionsDialog::DatabaseFileName() const
{
  return FDB && FDB->Connected() ? FDB->DatabaseName() : QString();
}

bool TOptionsDialog::HasCloudCredentials() const
{
  return !Params::Backup.ZCLogin.isEmpty() && !Params::Backup.ZCPassword.isEmpty();
}

void TOptionsDialog::BackupFolderRBClick()
{
  if (BackupFolderTypeCB->currentIndex() == 0 && !DatabaseFileName().isEmpty())
    SelFolderEd->setText(IncludeTrailingPathDelimiter(QFileInfo(DatabaseFileName()).absolutePath()));
  BackupFolderTypeCB->setEnabled(BackupFolderCB->isChecked());
  const bool chosenFolder = BackupFolderCB->isChecked() && BackupFolderTypeCB->currentIndex() == 1;
  SelFolderEd->setEnabled(chosenFolder);
  BrowseBtn->setEnabled(chosenFolder);
  BackupServiceCB->setEnabled(BackupOnlineCB->isChecked());
  UpdateButtons();
  UpdateBackupAuthBtn();
}

void TOptionsDialog::UpdateBackupAuthBtn()
{
  const bool credentials = HasCloudCredentials();
  bool destination = false;
  if (BackupFolderCB->isChecked())
    destination = BackupFolderTypeCB->currentIndex() == 0 || !SelFolderEd->text().trimmed().isEmpty();
  else
    destination = BackupOnlineCB->isChecked() && credentials;
  const bool running = FDB && FDB->BackupRunning();
  BackupBtn->setEnabled(running || (FDB && FDB->FBackupServiceEnabled && destination));
  BackupAuthBtn->setEnabled(BackupOnlineCB->isChecked());
  BackupAuthBtn->setText(GetLangStr(credentials ? ChangeLoginText : SignInText));
}

void TOptionsDialog::UpdateBackupInfo()
{
  if (FDB && FDB->BackupRunning())
  {
    BackupBtn->setText(GetLangStr(CancelText));
    BackupLastLbl->setText(GetLangStr(BackupRunningText));
    BackupSizeLbl->clear();
    BackupTimer->start();
    return;
  }
  BackupBtn->setText(GetLangStr(BackupNowText));
  const TDateTime last = FDB ? FDB->FBackupLast.load() : TDateTime();
  const int64_t size = FDB ? FDB->FBackupSize.load() : 0;
  const bool recorded = FDB && !last.IsNone() && last.Value() != NoBackupMoment.Value() &&
                        (size != 0 || Params::Backup.Error || !Params::Backup.UploadError.isEmpty());
  if (!recorded)
  {
    BackupLastLbl->setText(GetLangStr(NoBackupText));
    BackupSizeLbl->setText(FileSizeToString(0));
    return;
  }
  BackupLastLbl->setText(QLocale().toString(last.ToQDateTime(), QLocale::ShortFormat));
  const QString& uploadError = Params::Backup.UploadError;
  if (size >= 0 && uploadError.isEmpty())
    BackupSizeLbl->setText(FileSizeToString(size));
  else
  {
    QString text = GetLangStr(size == -2 ? StoppedText : BackupFailedText);
    if (!uploadError.isEmpty())
      // A full cloud store is shown as a link that explains the space.
      text = uploadError.startsWith("storage-")
               ? QStringLiteral("<a href=\"space\">%1</a>").arg(GetLangStr(NoCloudSpaceText).toHtmlEscaped())
               : text + " (" + uploadError + ")";
    BackupSizeLbl->setText(text);
  }
}

void TOptionsDialog::BackupBtnClick()
{
  if (!FDB)
    return;
  if (FDB->BackupRunning())
  {
    // The backup thread watches its own status entry's Cancel.
    if (TStatus* entry = GetStatus(FDB->FBackupStatusID.load()); entry && FDB->FBackupStatusID.load() != 0)
      entry->Cancel = true;
    BackupBtn->setText(GetLangStr(StoppingText));
    return;
  }
  FBackupChanged = true;
  if (BackupWarning(false))
    return;
  Params::Backup.FolderType = BackupFolderCB->isChecked() ? BackupFolderTypeCB->currentIndex() : -1;
  Params::Backup.OnlineType = BackupOnlineCB->isChecked() ? BackupServiceCB->currentIndex() : -1;
  Params::Backup.Folder = Params::Backup.FolderType == 1 ? SelFolderEd->text().trimmed() : Params::Backup.Folder;
  Params::Backup.Copies = BackupCopUD->value();
  const QString file = DatabaseFileName();
  if (!file.isEmpty() && QFileInfo(file).isFile() && !CheckFreeSpace(GetBackupFolder(file), GetFileSize(file)))
    return;
  FDB->CheckStartBackup(true);
  if (Params::Backup.UploadWarning && Params::Backup.OnlineType >= 0)
  {
    Params::Backup.UploadWarning = false;
    PromptMessageBox(GetLangStr(UploadWarningText), GetLangStr(/*lang*/ 1412), MB_OK);
  }
  UpdateBackupInfo();
}

void TOptionsDialog::BackupAuthBtnClick()
{
  QString login = Params::Backup.ZCLogin;
  QString password = Params::Backup.ZCPassword;
  if (!TDatabase::InputZCLogin(login, password))
    return;
  Params::Backup.ZCLogin = login;
  Params::Backup.ZCPassword = password;
  UpdateBackupAuthBtn();
  FBackupChanged = true;
  QMessageBox box(QMessageBox::Information, GetLangStr(/*lang*/ 83), GetLangStr(SignedInText), QMessageBox::Ok, this);
  auto* now = new QCheckBox(GetLangStr(BackupNowText), &box);
  box.setCheckBox(now);
  box.exec();
  if (now->isChecked())
    BackupBtnClick();
}

bool TOptionsDialog::BackupWarning(bool Forced)
{
  const QString file = DatabaseFileName();
  const bool check = (Forced || FBackupChanged) && BackupOnlineCB->isChecked() && !file.isEmpty() &&
                     QFileInfo(file).isFile() && HasCloudCredentials();
  FBackupChanged = false;
  if (!check || Params::Backup.ZCServer.isEmpty())
    return false;
  int64_t available = -1, used = 0;
  {
    TStatusText status({}, GetLangStr(CheckingSpaceText), false);
    try
    {
      TWebDAV client;
      client.UserName = Params::Backup.ZCLogin;
      client.Password = Params::Backup.ZCPassword;
      client.SetBaseURL(IncludeTrailingPathDelimiter(Params::Backup.ZCServer) + "remote.php/dav/files/" +
                        Params::Backup.ZCLogin);
      if (TWDObject* root = client.GetRootObject())
      {
        available = root->FAvailableBytes;
        used = root->FUsedBytes;
      }
    }
    catch (const Exception&)
    {
      available = -1;  // unknown: no warning
    }
  }
  if (available < 0)
    return false;
  const int64_t size = GetFileSize(file);
  if (!Forced && (int64_t(BackupCopUD->value()) + 1) * size < available)
    return false;
  BackupBtn->setEnabled(false);
  const QString text =
    FormatText(GetLangStr(CloudSpaceWarningText), {FileSizeToString(available), FileSizeToString(used)});
  if (PromptMessageBox(text, GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING) == IDYES)
  {
    const QString body = FormatText(GetLangStr(SpaceMailBodyText), {Params::Backup.ZCLogin, FileSizeToString(size),
                                                                    QString::number(BackupCopUD->value())});
    ShellOpen("mailto:" + SupportMail + "?subject=" + urlEncodeRFC3986(GetLangStr(SpaceMailSubjectText).toUtf8()) +
              "&body=" + urlEncodeRFC3986(body.toUtf8()));
  }
  BackupBtn->setEnabled(true);
  return true;
}

void TOptionsDialog::UpdateShortCutsTree()
{
  const int current = ShortCutsVT->currentItem() ? ShortCutsVT->currentItem()->data(0, Qt::UserRole).toInt() : -1;
  const bool wasSetting = FSetParams;
  FSetParams = true;
  ShortCutsVT->clear();
  QTreeWidgetItem* heading = nullptr;
  QTreeWidgetItem* focus = nullptr;
  for (int i = 0; i < FShortCuts.Count(); ++i)
  {
    const TShortCutList::TRow& row = FShortCuts.Row(i);
    QTreeWidgetItem* node = row.Id == 0 ? new QTreeWidgetItem(ShortCutsVT) : new QTreeWidgetItem(heading);
    node->setText(0, TShortCutList::Caption(row));
    node->setData(0, Qt::UserRole, i);
    if (row.Id == 0)
    {
      heading = node;
      QFont bold = node->font(0);
      bold.setBold(true);
      node->setFont(0, bold);
      node->setFlags(Qt::ItemIsEnabled);
    }
    else if (i == current || (current < 0 && !focus))
      focus = node;
  }
  ShortCutsVT->expandAll();
  ShortCutsVT->setCurrentItem(focus);
  FSetParams = wasSetting;
  ShortCutsVTFocus();
}

void TOptionsDialog::ShortCutsVTFocus()
{
  const QTreeWidgetItem* node = ShortCutsVT->currentItem();
  const int index = node ? node->data(0, Qt::UserRole).toInt() : -1;
  const bool command = index >= 0 && FShortCuts.Row(index).Id != 0;
  FPendingShortCut = 0;
  ShortCutHK->setEnabled(command && ShortCutsVT->isEnabled());
  ShortCutHK->setText(command
                        ? (FShortCuts.Row(index).ShortCut ? TShortCutList::ShortCutText(FShortCuts.Row(index).ShortCut)
                                                          : GetLangStr(NoShortCutText))
                        : QString());
}

void TOptionsDialog::ShortCutsVTKeyDown(QKeyEvent* event)
{
  const QTreeWidgetItem* node = ShortCutsVT->currentItem();
  if (!node || FShortCuts.Row(node->data(0, Qt::UserRole).toInt()).Id == 0)
    return;
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers =
    event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  uint16_t modifierBits = 0;
  if (modifiers & Qt::ShiftModifier)
    modifierBits |= 0x2000;
  if (modifiers & Qt::ControlModifier)
    modifierBits |= 0x4000;
  if (modifiers & Qt::AltModifier)
    modifierBits |= 0x8000;
  if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_CapsLock ||
      key == Qt::Key_Meta)
  {
    FPendingShortCut = modifierBits;
    ShortCutHK->setText(TShortCutList::ShortCutText(FPendingShortCut));
    return;
  }
  const uint16_t code = KeyToShortCut(QKeyCombination(modifiers, Qt::Key(key)));
  if ((code & 0xFF) == 0)
    return;
  FPendingShortCut = 0;
  ShortCutHKChange(code);
}

void TOptionsDialog::ShortCutsVTKeyUp(QKeyEvent* event)
{
  if (FPendingShortCut == 0)
    return;
  const Qt::KeyboardModifiers held = event->modifiers();
  if (!(held & Qt::ShiftModifier))
    FPendingShortCut &= ~0x2000;
  if (!(held & Qt::ControlModifier))
    FPendingShortCut &= ~0x4000;
  if (!(held & Qt::AltModifier))
    FPendingShortCut &= ~0x8000;
  if (FPendingShortCut)
    ShortCutHK->setText(TShortCutList::ShortCutText(FPendingShortCut));
  else
    ShortCutsVTFocus();
}

void TOptionsDialog::ShortCutHKChange(uint16_t shortCut)
{
  const QTreeWidgetItem* node = ShortCutsVT->currentItem();
  if (!node)
    return;
  const int index = node->data(0, Qt::UserRole).toInt();
  if (FShortCuts.Row(index).Id == 0)
    return;
  // A modifier alone is no shortcut.
  if (shortCut != 0 && (shortCut & 0xFF) == 0)
    return;
  if (const int other = FShortCuts.FindConflict(index, shortCut); other >= 0)
  {
    const QString keyText = TShortCutList::ShortCutText(shortCut);
    const auto name = [](const TShortCutList::TRow& row) { return WithoutAmpersands(GetLangStr(row.TextId)); };
    const QString question = FormatText(GetLangStr(ShortCutConflictText),
                                        {keyText, name(FShortCuts.Row(other)), keyText, name(FShortCuts.Row(index))});
    if (PromptMessageBox(question, GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) != IDYES)
    {
      ShortCutsVTFocus();
      return;
    }
    FShortCuts.Set(other, 0);
  }
  FShortCuts.Set(index, shortCut);
  UpdateShortCutsTree();
  UpdateButtons();
}

void TOptionsDialog::ShortCutNoneBtnClick()
{
  FShortCuts.ClearAll();
  UpdateShortCutsTree();
  UpdateButtons();
}

void TOptionsDialog::ShortCutResetBtnClick()
{
  FShortCuts.ResetAll();
  UpdateShortCutsTree();
  UpdateButtons();
}

void TOptionsDialog::ShortCutDisableBtnClick()
{
  const bool enable = !ShortCutsVT->isEnabled();
  ShortCutsVT->setEnabled(enable);
  ShortCutDisableBtn->setText(GetLangStr(enable ? ShortCutsOffText : ShortCutsOnText));
  ShortCutsVTFocus();
  UpdateButtons();
}

void TOptionsDialog::UpdateDicts()
{
  const bool wasSetting = FSetParams;
  FSetParams = true;
  DictionariesLB->clear();
  const TDictionaries& installed = Spell().Dictionaries();
  for (int i = 0; i < installed.Count(); ++i)
  {
    const TDictionary* dictionary = installed.Get(i);
    const int row = FAvListDB.IndexOfFile(dictionary->Language());
    auto* item = new QListWidgetItem(row >= 0 ? FAvListDB.DisplayName(row) : DecodeDictName(dictionary->Language()),
                                     DictionariesLB);
    item->setData(Qt::UserRole, dictionary->Language());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(dictionary->GetActive() ? Qt::Checked : Qt::Unchecked);
  }
  FSetParams = wasSetting;
  UpdateAvailDicts();
}

void TOptionsDialog::UpdateAvailDicts()
{
  const bool wasSetting = FSetParams;
  FSetParams = true;
  FAvListDB.ResetStates(Spell().Dictionaries());
  AvailDictsLB->clear();
  for (int i = 0; i < FAvListDB.Count(); ++i)
  {
    auto* item = new QListWidgetItem(FAvListDB.DisplayName(i), AvailDictsLB);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(FAvListDB.Checked(i) ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, int(FAvListDB.Row(i).State));
  }
  DictDownloadBtn->setEnabled(false);
  FSetParams = wasSetting;
}

void TOptionsDialog::AvailDictsLBClickCheck(int row)
{
  if (row < 0 || row >= FAvListDB.Count())
    return;
  QListWidgetItem* item = AvailDictsLB->item(row);
  FAvListDB.SetChecked(row, item->checkState() == Qt::Checked);
  const bool wasSetting = FSetParams;
  FSetParams = true;
  item->setData(Qt::UserRole, int(FAvListDB.Row(row).State));
  FSetParams = wasSetting;
  DictDownloadBtn->setEnabled(FAvListDB.HasChanges());
}

void TOptionsDialog::DictDownloadBtnClick()
{
  DictDownloadBtn->setEnabled(false);
  TSpell& spell = Spell();
  const QString folder = spell.DictionaryFolder();
  int downloads = 0;
  for (int i = 0; i < FAvListDB.Count(); ++i)
  {
    const TDictTable::TRow& row = FAvListDB.Row(i);
    if (row.State == TDictTable::dsRemove)
    {
      if (const int index = spell.Dictionaries().IndexOfDictionary(row.FileName); index >= 0)
        spell.Dictionaries().Delete(index);
      // A loaded dictionary's files may still be open: they go at the next start.
      for (const char* extension : {".aff", ".dic"})
        if (!Params::Files.DeleteOnStartup.contains(folder + row.FileName + extension))
          Params::Files.DeleteOnStartup << folder + row.FileName + extension;
    }
    else if (row.State == TDictTable::dsDownload)
      ++downloads;
  }
  if (downloads > 0)
  {
    ShowStatus(GetLangStr(InstallingDictsText), downloads, true);
    for (int i = 0; i < FAvListDB.Count(); ++i)
    {
      const TDictTable::TRow& row = FAvListDB.Row(i);
      if (row.State != TDictTable::dsDownload)
        continue;
      StatusText(FAvListDB.DisplayName(i) + "...");
      if (spell.Dictionaries().IndexOfDictionary(row.FileName) >= 0)
        continue;
      for (const char* extension : {".aff", ".dic"})
        Params::Files.DeleteOnStartup.removeAll(folder + row.FileName + extension);
      try
      {
        if (!QFileInfo(folder + row.FileName + ".aff").isFile() || !QFileInfo(folder + row.FileName + ".dic").isFile())
        {
          // The transfer runs on a worker so that the window stays alive and Cancel reaches it.
          std::atomic<bool> cancel{false};
          THttpLimits limits;
          limits.ConnectTimeoutMs = 10000;
          limits.ReadTimeoutMs = 30000;
          limits.TotalTimeoutMs = 600000;
          limits.MaxBytes = MaxDictionaryArchiveTotal;
          limits.Cancel = &cancel;
          const QString url =
            IncludeTrailingPathDelimiter(DictDownloadBase()) + "download/dict/" + row.DownloadCode + ".zip";
          auto transfer = std::async(std::launch::async, [url, limits] { return HttpGet(url, limits); });
          while (transfer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
          {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (StatusCancelled())
              cancel = true;
          }
          const THttpResult result = transfer.get();
          if (cancel || StatusCancelled())
          {
            DeleteFiles(folder, row.FileName + ".*");
            break;
          }
          if (!result.Ok)
            throw ESpellError(result.Error);
          ExtractDictionaryArchive(result.Body, folder);
          if (StatusCancelled())
          {
            DeleteFiles(folder, row.FileName + ".*");
            break;
          }
        }
        spell.Load(row.FileName);
      }
      catch (const Exception& error)
      {
        HideStatus();
        PromptMessageBox(error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
        ShowStatus(GetLangStr(InstallingDictsText), downloads, true);
      }
    }
    HideStatus();
  }
  UpdateDicts();
}

void TOptionsDialog::PrevVerDelBtnClick()
{
  if (!FDB || !FDB->Connected())
    return;
  if (PromptMessageBox(GetLangStr(DeleteVersionsQuestionText), GetLangStr(QuestionCaptionText),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  DeleteAllItemsHistory(*FDB);
  PrevVerDelBtn->setEnabled(false);
}

void TOptionsDialog::OKBtnClick()
{
  if (SaveSettings())
    done(IDOK);
}

bool TOptionsDialog::SaveSettings()
{
  FBackupChanged = FBackupChanged || BackupCopUD->value() != Params::Backup.Copies ||
                   (BackupOnlineCB->isChecked() && Params::Backup.OnlineType < 0);
  if (BackupWarning(false))
    return false;
  try
  {
    if (AutoRunCB->isChecked() != AutoStartEnabled())
      SetAutoStart(AutoRunCB->isChecked(), QCoreApplication::applicationFilePath());
  }
  catch (const Exception& error)
  {
    PromptMessageBox(error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // General
  Params::Options.MinimizeToTray = MinimizeCB->isChecked();
  Params::Options.MinimizeOnClose = MinOnCloseCB->isChecked();
  Params::Options.DisableTooltips = DisableTooltipsCB->isChecked();
  Params::Options.StoreStatistics = StoreStatisticsCB->isChecked();
  Params::Passwords.ClearCBSecondsAfter = PassClearCBCB->isChecked() ? PassClearCBUD->value() : 0;
  Params::Passwords.ShowIcon = PassShowIconCB->isChecked();
  Params::Passwords.ShowPassField = PassShowPassCB->isChecked();
  Params::Passwords.AutoGenerate = PassAutoGenCB->isChecked();
  Params::Sync.FullLogs = SyncFullLogsCB->isChecked();
  Params::Security.CompatibleVaults = CompatibleVaultsCB->isChecked();
  // Auto-save
  Params::Options.AutoSaveTime = AutoSaveCB->isChecked() ? AutoSaveUD->value() : 0;
  Params::Options.MinimSave = MinimSaveCB->isChecked();
  // Backup
  Params::Backup.FolderType = BackupFolderCB->isChecked() ? BackupFolderTypeCB->currentIndex() : -1;
  Params::Backup.OnlineType = BackupOnlineCB->isChecked() ? 0 : -1;
  if (BackupFolderCB->isChecked() && BackupFolderTypeCB->currentIndex() == 1)
    Params::Backup.Folder = IncludeTrailingPathDelimiter(SelFolderEd->text().trimmed());
  Params::Backup.Interval = BackupIntUD->value();
  Params::Backup.Copies = BackupCopUD->value();
  // Appearance
  bool ok = false;
  const int fontSize = FontSizeCB->currentText().trimmed().toInt(&ok);
  if (ok && fontSize > 0)
    Params::MainForm.FontSize = fontSize;
  Params::Options.GridLinesColor = int32_t(SelectedColour(GridLinesColorCB));
  Params::Options.AlternateLinesColor = int32_t(SelectedColour(AlternateLinesColorCB));
  // Spelling
  if (SpellCheckCB->isChecked())
    Params::Options.SpellCheckModules |= 0x400;
  else
    Params::Options.SpellCheckModules &= ~0x400;
  for (int i = 0; i < DictionariesLB->count(); ++i)
    Spell().Dictionaries().SetActive(DictionariesLB->item(i)->data(Qt::UserRole).toString(),
                                     DictionariesLB->item(i)->checkState() == Qt::Checked);
  Params::Options.SpellNotActiveDict = Spell().Dictionaries().GetNotActiveDictStr();
  // Shortcuts
  FShortCuts.Store();
  Params::ShortCuts.Enabled = ShortCutsVT->isEnabled();
  // Previous versions
  Params::Options.PrevVersionsDays = PrevVerDaysCB->isChecked() ? PrevVerDaysUD->value() : 0;
  Params::Options.PrevVersionsSteps = PrevVerStepsCB->isChecked() ? PrevVerStepsUD->value() : 0;
  // Theme: the line colours that are the old theme's defaults become the new theme's.
  const bool wasDark = Params::IsZELKDarkTheme();
  Params::Options.Theme = ThemeCB->currentIndex() == 0 ? 2 : ThemeCB->currentIndex() - 1;
  const bool dark = Params::IsZELKDarkTheme();
  if (dark != wasDark)
  {
    FThemeChanged = true;
    TColor alternate = TColor(Params::Options.AlternateLinesColor);
    if (!dark && alternate == DarkAlternate)
      alternate = LightAlternate;
    else if (dark && alternate == LightAlternate)
      alternate = DarkAlternate;
    else
      alternate = InvertColor(alternate, dark);
    Params::Options.AlternateLinesColor = int32_t(alternate);
    TColor grid = TColor(Params::Options.GridLinesColor);
    if (!dark && grid == DarkGrid)
      grid = LightGrid;
    else if (dark && grid == LightGrid)
      grid = DarkGrid;
    Params::Options.GridLinesColor = int32_t(grid);
    const bool wasSetting = FSetParams;
    FSetParams = true;
    FillColorLists();
    FSetParams = wasSetting;
  }
  // Sync profiles: deleted ones go now, the others are stored.
  if (FThreadParams)
  {
    if (FSelectedThreadParam)
      SyncParamsStore(FSelectedThreadParam);
    std::vector<int32_t> deleted;
    for (int i = 0; i < FThreadParams->Count(); ++i)
      if (FThreadParams->Get(i)->FSyncType == stUnknown)
        deleted.push_back(FThreadParams->Get(i)->FidThreadParam);
    for (const int32_t id : deleted)
      FThreadParams->DeleteParam(id);
    FThreadParams->Store(false);
    FDB->ExecWriteSQL(1, QStringLiteral("delete from ThreadView where SyncType=0"), false);
    FThreadsUpdate = true;
  }
  FSyncParamChanged = false;
  FChanged = true;
  ApplyBtn->setEnabled(false);
  return true;
}

void TOptionsDialog::ApplyBtnClick()
{
  if (!SaveSettings())
    return;
  QCoreApplication::processEvents();
  if (OnApply)
    OnApply();
}

bool TOptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == ShortCutsVT && ShortCutsVT->isEnabled())
  {
    if (event->type() == QEvent::KeyPress)
    {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool plainNavigation =
        key->modifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown || key->key() == Qt::Key_End ||
         key->key() == Qt::Key_Home || key->key() == Qt::Key_Left || key->key() == Qt::Key_Up ||
         key->key() == Qt::Key_Right || key->key() == Qt::Key_Down);
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Return ||
          key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape || plainNavigation)
        return false;
      ShortCutsVTKeyDown(key);
      return true;
    }
    if (event->type() == QEvent::KeyRelease)
    {
      ShortCutsVTKeyUp(static_cast<QKeyEvent*>(event));
      return false;
    }
  }
  if (watched == LogsFolderLbl && event->type() == QEvent::MouseButtonRelease)
  {
    ShellOpen(Params::LogsFolder);
    return true;
  }
  return TParentModalForm::eventFilter(watched, event);
}

void TOptionsDialog::hideEvent(QHideEvent* event)
{
  const QTreeWidgetItem* node = ContentsVT->currentItem();
  if (node)
  {
    const int profile = node->data(0, ProfileRole).toInt();
    LastOptionsPage = profile != 0 ? QString::number(profile) : QString(PageNames[node->data(0, PageRole).toInt()]);
  }
  TParentModalForm::hideEvent(event);
}

TOptionsResult ShowOptions(QWidget* owner, TDatabase* DB, const QString& StartPage,
                           const std::function<void()>& OnApply)
{
  // The dictionaries installed in earlier runs join the list the first time it is shown.
  static bool dictionariesLoaded = false;
  if (!dictionariesLoaded)
  {
    Spell().LoadInstalled(Params::Options.SpellNotActiveDict);
    dictionariesLoaded = true;
  }
  TOptionsDialog dialog(owner ? owner : ApplicationMainForm(), DB, StartPage);
  dialog.OnApply = OnApply;
  dialog.ShowParentModal();
  TOptionsResult result;
  result.Changed = dialog.FChanged;
  result.NeedReopen = dialog.FNeedReopen;
  result.ThemeChanged = dialog.FThemeChanged;
  result.ThreadsUpdate = dialog.FThreadsUpdate;
  if (result.ThreadsUpdate)
    ThreadsUpdate();
  return result;
}
