/*
 * Edits one action of a mail rule as a row: a box selects the action, and the control that fits it
 * takes the value. SetAction loads a stored action, ActionsCBChange shows the right control, Check
 * tells whether the value is complete, and GetAction writes it back. FAction, FidFolder and
 * FDirectory hold what the folder button cannot keep itself, while texts, tags, priority and
 * category are read from their controls. Edits go through Changed, which calls OnChange unless
 * FFilling is set.
 */
#include "mail/ui/MailRuleActionFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>

#include "controls/TagsFrame.h"
#include "foundation/core/LangTexts.h"
#include "foundation/db/AccessState.h"
#include "foundation/text/MailHeaders.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/FolderBrowser.h"
#include "foundation/ui/Scaling.h"
#include "mail/ui/FilterListForm.h"
#include "model/mail/MailRule.h"
#include "model/types/Category.h"
#include "relations/dialogs/CategoryDialog.h"

namespace
{
constexpr int ActionNamesText = /*lang*/ 6605;
constexpr int ChooseFolderText = /*lang*/ 6624;
constexpr int ChooseDirectoryText = /*lang*/ 6629;
constexpr int DirectoryTitleText = /*lang*/ 1716;
constexpr int PrioritiesText = /*lang*/ 865;
constexpr int NoPriorityText = /*lang*/ 861;
constexpr int EditCategoriesText = /*lang*/ 2003;
// An index into the priority box, not into the language text: the middle of its five entries.
constexpr int DefaultPriority = 2;
// The category list's entry that opens the category editor.
constexpr int EditCategoriesEntry = -1;

// Saving attachments is included because the same button then shows a directory.
bool UsesFolder(int Code)
{
  return Code == mraMove || Code == mraCopy || Code == mraSaveAttachments;
}
}  // namespace

QToolButton* RuleRowButton(QWidget* Parent, const char* Name, const QString& Text)
{
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  Button->setText(Text);
  return Button;
}

// Draws the button in the shape of a combo box, so that it matches the real boxes beside it in the
// row.
void TRuleFolderButton::paintEvent(QPaintEvent*)
{
  QStylePainter Painter(this);
  QStyleOptionComboBox Option;
  Option.initFrom(this);
  Option.editable = false;
  Option.currentText = text();
  Option.frame = true;
  // A directory is chosen in a dialog and not in a drop-down list, so that use goes without the
  // arrow.
  if (!ShowArrow)
    Option.subControls &= ~QStyle::SC_ComboBoxArrow;
  Painter.drawComplexControl(QStyle::CC_ComboBox, Option);
  Painter.drawControl(QStyle::CE_ComboBoxLabel, Option);
}

// A code is the index of its line in the language text, so a shorter text offers fewer actions.
// Twelve lines give codes 0 to 10 and then mraNoNotification; thirteen also give mraCategory,
// placed before it.
QList<int> TMailRuleActionFrame::ListedCodes()
{
  const int Lines = int(GetLangStr(ActionNamesText).split(u'\r').size());
  QList<int> Codes;
  for (int Code = 0; Code < std::min(Lines, 11); ++Code)
    Codes << Code;
  if (Lines > 12)
    Codes << mraCategory;
  if (Lines > 11)
    Codes << mraNoNotification;
  return Codes;
}

TMailRuleActionFrame::TMailRuleActionFrame(QWidget* Owner, TDB& DB, const QList<TComboMailAccount>& Folders)
  : QWidget(Owner), FDB(DB), FFolders(Folders)
{
  setObjectName("MailRuleActionFrame");
  ActionsCB = new QComboBox(this);
  ActionsCB->setObjectName("ActionsCB");
  ActionsCB->setFixedWidth(SPix(this, 153));
  FolderBtn = new TRuleFolderButton(this);
  FolderBtn->setObjectName("FolderBtn");
  TextEd = new QLineEdit(this);
  TextEd->setObjectName("TextEd");
  TagsFrame = new TTagsFrame(this);
  TagsFrame->setObjectName("TagsFrame");
  TagsFrame->Load();
  // The row needs only the tags themselves, so the frame's extra parts are hidden where they
  // exist.
  if (TagsFrame->Label1)
    TagsFrame->Label1->hide();
  if (TagsFrame->Shape1)
    TagsFrame->Shape1->hide();
  if (TagsFrame->HideBtn)
    TagsFrame->HideBtn->hide();
  PriorityCB = new QComboBox(this);
  PriorityCB->setObjectName("PriorityCB");
  CategoryCB = new QComboBox(this);
  CategoryCB->setObjectName("CategoryCB");
  AddBtn = RuleRowButton(this, "AddBtn", QStringLiteral("+"));
  DelBtn = RuleRowButton(this, "DelBtn", QStringLiteral("-"));

  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(ActionsCB);
  // These five share one place: ActionsCBChange shows at most one of them, and it takes all the
  // spare width.
  for (QWidget* Control : std::initializer_list<QWidget*>{FolderBtn, TextEd, TagsFrame, PriorityCB, CategoryCB})
    Layout->addWidget(Control, 1);
  Layout->addWidget(AddBtn);
  Layout->addWidget(DelBtn);

  // Five priorities: the seven levels without the second and the sixth, the middle one named
  // "no priority".
  QStringList Levels = GetLangStr(PrioritiesText).split(u'\r');
  // A language text with fewer than seven lines would otherwise be read past its end below.
  while (Levels.size() < 7)
    Levels << QString();
  Levels[3] = GetLangStr(NoPriorityText).remove(u'&');
  // Levels 0, 2, 3, 4 and 6 become entries 0 to 4, so the renamed level 3 lands at index 2, which
  // is DefaultPriority.
  for (int Line : {0, 2, 3, 4, 6})
    PriorityCB->addItem(Levels[Line]);
  UpdateCategories(0);

  connect(ActionsCB, &QComboBox::activated, this, [this] {
    // FAction has to be set first, because ActionsCBChange decides by it which control to show.
    FAction = ActionsCB->currentData().toInt();
    ActionsCBChange();
    Changed();
  });
  connect(FolderBtn, &QPushButton::clicked, this, [this] { FolderBtnClick(); });
  connect(TextEd, &QLineEdit::textChanged, this, [this] { Changed(); });
  TagsFrame->OnChange = [this] { Changed(); };
  connect(PriorityCB, &QComboBox::activated, this, [this] { Changed(); });
  connect(CategoryCB, &QComboBox::activated, this, [this] {
    if (CategoryCB->currentData().toInt() == EditCategoriesEntry)
    {
      int32_t idCategory = 0;
      if (!EditCategory(window(), FDB, idCategory))
        idCategory = 0;
      // The list is reloaded even after a cancelled editor; otherwise the box would stay on the
      // editor entry, which is no category. A cancel falls back to 0.
      UpdateCategories(std::max(idCategory, 0));
    }
    Changed();
  });
  connect(AddBtn, &QToolButton::clicked, this, [this] {
    if (OnAdd)
      OnAdd();
  });
  connect(DelBtn, &QToolButton::clicked, this, [this] {
    if (OnDelete)
      OnDelete();
  });
}

TMailRuleActionFrame::~TMailRuleActionFrame() = default;

void TMailRuleActionFrame::Changed()
{
  if (!FFilling && OnChange)
    OnChange();
}

void TMailRuleActionFrame::UpdateActions()
{
  const QStringList Names = GetLangStr(ActionNamesText).split(u'\r');
  FFilling = true;
  ActionsCB->clear();
  // The row's own action is listed even when IsCodeFree refuses it, so the current choice does not
  // disappear from its box.
  for (int Code : ListedCodes())
    if (Code == FAction || !IsCodeFree || IsCodeFree(Code))
      ActionsCB->addItem(Names.value(Code), Code);
  // Searched by code, because positions and codes differ once actions are left out.
  ActionsCB->setCurrentIndex(ActionsCB->findData(FAction));
  FFilling = false;
}

void TMailRuleActionFrame::UpdateCategories(int32_t idSelected)
{
  TCategoryList Categories(FDB);
  Categories.LoadForPick(idSelected);
  QList<TComboCategory> Entries;
  for (int I = 0; I < Categories.Count(); ++I)
    Entries.append({Categories.Items(I)->FidCategory, Categories.Items(I)->GetName()});
  CategoryCB->clear();
  LoadCategories(Entries, CategoryCB, idSelected);
  const int IconSize = CategoryCB->iconSize().width();
  CategoryCB->setItemIcon(0, CategoryIcon(clNone, IconSize));
  for (int I = 0; I < Categories.Count(); ++I)
    CategoryCB->setItemIcon(I + 1, CategoryIcon(Categories.Items(I)->FColor, IconSize));
  if (!Access::NoEditCategory)
    CategoryCB->addItem(GetLangStr(EditCategoriesText), EditCategoriesEntry);
}

void TMailRuleActionFrame::UpdateFolders(const QList<TComboMailAccount>& Folders)
{
  FFolders = Folders;
  // Reaches the drop-down list only if it was opened before; otherwise ShowFoldersList hands over
  // the folders when it creates it.
  if (FFilterList)
    FFilterList->UpdateFolders(FFolders, FidFolder);
}

// Searches the folders of all accounts; an empty result means that the id is not among those
// offered.
QString TMailRuleActionFrame::FolderName(int32_t idFolder) const
{
  for (const TComboMailAccount& Account : FFolders)
    for (const TComboFolder& Folder : Account.Folders)
      if (Folder.Id == idFolder)
        return Folder.Name;
  return QString();
}

void TMailRuleActionFrame::SetAction(const TMailRuleAction& Value)
{
  FFilling = true;
  FAction = Value.Action;
  UpdateActions();
  FidFolder = 0;
  FDirectory.clear();
  // A folder that is no longer offered becomes 0: the button then asks for a folder, and Check
  // refuses the row until one is chosen.
  if (FAction == mraMove || FAction == mraCopy)
    FidFolder = FolderName(Value.idFolder).isEmpty() ? 0 : Value.idFolder;
  else if (FAction == mraSaveAttachments)
    FDirectory = Value.Text;
  ActionsCBChange();
  if (FAction == mraAddTags)
    TagsFrame->SetTags(Value.Text);
  else if (FAction == mraSubjectPrefix || FAction == mraForward)
    TextEd->setText(Value.Text);
  else if (FAction == mraPriority)
  {
    bool OK = false;
    const int Priority = Value.Text.trimmed().toInt(&OK);
    // Text that is no number gives the default, and numbers are kept within the five entries:
    // "abc" gives 2, "9" gives 4 and "-1" gives 0.
    PriorityCB->setCurrentIndex(std::clamp(OK ? Priority : DefaultPriority, 0, 4));
  }
  else if (FAction == mraCategory)
    UpdateCategories(Value.Text.trimmed().toInt());
  FFilling = false;
}

void TMailRuleActionFrame::ActionsCBChange()
{
  FolderBtn->setVisible(UsesFolder(FAction));
  FolderBtn->ShowArrow = FAction != mraSaveAttachments;
  if (FAction == mraSaveAttachments)
    FolderBtn->setText(FDirectory.isEmpty() ? GetLangStr(ChooseDirectoryText) : FDirectory);
  else
  {
    const QString Name = FolderName(FidFolder);
    FolderBtn->setText(Name.isEmpty() ? GetLangStr(ChooseFolderText) : Name);
  }
  TextEd->setVisible(FAction == mraSubjectPrefix || FAction == mraForward);
  TagsFrame->setVisible(FAction == mraAddTags);
  PriorityCB->setVisible(FAction == mraPriority);
  if (FAction == mraPriority && PriorityCB->currentIndex() < 0)
    PriorityCB->setCurrentIndex(DefaultPriority);
  CategoryCB->setVisible(FAction == mraCategory);
  // The tags can need more height than one line. With tags of 60 and a box of 24 the row is 60
  // high; for other actions it is 24 + 3 = 27.
  setFixedHeight(FAction == mraAddTags ? std::max(TagsFrame->sizeHint().height(), ActionsCB->sizeHint().height())
                                       : ActionsCB->sizeHint().height() + 3);
  // ShowArrow is a plain field, so changing it does not repaint the button by itself.
  FolderBtn->update();
}

void TMailRuleActionFrame::FolderBtnClick()
{
  if (FAction == mraSaveAttachments)
  {
    // The current directory is the starting point; working on a copy keeps it unchanged when the
    // dialog is cancelled.
    QString Path = FDirectory;
    const bool Chosen = ChooseDirectory ? ChooseDirectory(window(), Path)
                                        : FolderBrowserExecute(window(), GetLangStr(DirectoryTitleText), Path);
    if (Chosen)
      SetDirectory(Path);
    return;
  }
  ShowFoldersList();
}

void TMailRuleActionFrame::SetDirectory(const QString& Path)
{
  FDirectory = Path;
  // Refreshes the button's caption from FDirectory before the owner hears of the change.
  ActionsCBChange();
  Changed();
}

void TMailRuleActionFrame::ShowFoldersList()
{
  // The list is created on first use and then kept, with the row as its parent.
  if (!FFilterList)
  {
    FFilterList = new TFilterListForm(this);
    FFilterList->OnTake = [this](int32_t idFolder, const QString& Name) { TakeFolder(idFolder, Name); };
    FFilterList->OnClose = [this] {
      if (OnFolderListOpen)
        OnFolderListOpen(false);
      FolderBtn->setFocus();
    };
  }
  // Repeated at each opening, so that a reused list shows the present folders and selection.
  FFilterList->UpdateFolders(FFolders, FidFolder);
  if (OnFolderListOpen)
    OnFolderListOpen(true);
  FFilterList->ShowUnder(FolderBtn);
}

void TMailRuleActionFrame::TakeFolder(int32_t idFolder, const QString& Name)
{
  FidFolder = idFolder;
  FolderBtn->setText(Name);
  Changed();
}

bool TMailRuleActionFrame::Check() const
{
  switch (FAction)
  {
  case mraMove:
  case mraCopy: return FidFolder != 0;
  case mraAddTags: return !TagsFrame->GetTags().trimmed().isEmpty();
  // Not trimmed, unlike the tags, so a prefix of spaces only is accepted.
  case mraSubjectPrefix: return !TextEd->text().isEmpty();
  case mraForward:
  {
    const QString Text = TextEd->text().trimmed();
    if (Text.isEmpty())
      return false;
    // Users may separate addresses with semicolons, while the parser is given commas.
    const QList<QByteArray> Addresses = MailHeaders::ParseAddressList(QString(Text).replace(u';', u',').toUtf8());
    if (Addresses.isEmpty())
      return false;
    // A single invalid address makes the whole row incomplete.
    for (const QByteArray& Address : Addresses)
      if (!IsEmail(QString::fromUtf8(Address)))
        return false;
    return true;
  }
  case mraSaveAttachments: return !FDirectory.isEmpty();
  // The entry for no category passes; only an empty box and the editor entry are refused.
  case mraCategory: return CategoryCB->currentIndex() >= 0 && CategoryCB->currentData().toInt() != EditCategoriesEntry;
  default: return true;
  }
}

void TMailRuleActionFrame::GetAction(TMailRuleAction& Value) const
{
  Value.Action = FAction;
  // Both value fields are emptied first, so that nothing of an earlier action stays in a reused
  // Value.
  Value.idFolder = 0;
  Value.Text.clear();
  switch (FAction)
  {
  case mraMove:
  case mraCopy: Value.idFolder = FidFolder; break;
  case mraAddTags: Value.Text = TagsFrame->GetTags(); break;
  case mraSubjectPrefix:
  case mraForward: Value.Text = TextEd->text(); break;
  // Stores the index in the box, the same 0 to 4 that SetAction reads back.
  case mraPriority: Value.Text = QString::number(std::max(PriorityCB->currentIndex(), 0)); break;
  case mraSaveAttachments: Value.Text = FDirectory; break;
  case mraCategory:
  {
    const int idCategory = CategoryCB->currentData().toInt();
    // Only real ids are written; no category gives an empty text, which SetAction reads as 0.
    Value.Text = idCategory > 0 ? QString::number(idCategory) : QString();
    break;
  }
  default: break;
  }
}
