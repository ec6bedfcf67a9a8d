/*
 * Saves templates under a name the user gives and lets the user rename, reorder, delete and mark
 * them as default in a dialog. TemplateSaveAs asks for name and options in a loop and then stores
 * the result. TTemplatesDialog loads its own list on first show, and each row carries a pointer to
 * its template. Deleting, moving and renaming change only the rows until OKBtnClick carries them
 * over to the list and stores it, whereas the default mark is set on the template object at once.
 */
#include "relations/dialogs/TemplatesDialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/InputTextDialog.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

namespace
{
constexpr int NameCaptionText = /*lang*/ 1300;
constexpr int DefaultBoxText = /*lang*/ 1302;
constexpr int NamePrefixText = /*lang*/ 1303;
constexpr int OverwriteText = /*lang*/ 1304;
constexpr int CaptionText = /*lang*/ 1305;
constexpr int UnsetDefaultText = /*lang*/ 1306;
constexpr int StartTimeBoxText = /*lang*/ 1310;
constexpr int DurationBoxText = /*lang*/ 1311;
constexpr int ListBoxText = /*lang*/ 1312;
constexpr int NamePromptText = /*lang*/ 652;
constexpr int DeleteViewText = /*lang*/ 2021;
constexpr int SetDefaultText = /*lang*/ 6428;
constexpr int DefaultMarkText = /*lang*/ 6429;
constexpr int DeleteText = /*lang*/ 13;
constexpr int MoveUpText = /*lang*/ 43;
constexpr int MoveDownText = /*lang*/ 44;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int QuestionCaptionText = /*lang*/ 82;

constexpr int TemplateRole = Qt::UserRole;
constexpr int DefaultRole = Qt::UserRole + 1;

// The default template's row ends in " - " and the word for default; the name edited stays bare.
class TTemplateRowDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  // Adds the mark only to the text being painted, so the row's own text, which OKBtnClick reads as
  // the name, never contains it. The '&' that marks a shortcut key in captions is removed.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(DefaultRole).toBool())
      option->text += " - " + QString(GetLangStr(DefaultMarkText)).remove(u'&');
  }
};

QPushButton* Button(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  return button;
}

// The meaning of Box2 depends on the type: the duration box for ttTask, the list box for ttToDo.
// Box3, the start time, is asked for ttTask only, and other types get just the name.
bool AskTemplateName(QWidget* owner, TTemplateType type, TTemplateNameAnswer& answer)
{
  const QString caption = GetLangStr(NameCaptionText);
  const QString prompt = GetLangStr(NamePromptText);
  if (type == ttTask)
    return InputText(owner, caption, prompt, GetLangStr(DefaultBoxText), GetLangStr(DurationBoxText),
                     GetLangStr(StartTimeBoxText), answer.Name, answer.Default, answer.Box2, answer.Box3);
  if (type == ttToDo)
    return InputText(owner, caption, prompt, GetLangStr(DefaultBoxText), GetLangStr(ListBoxText), answer.Name,
                     answer.Default, answer.Box2);
  return InputText(owner, caption, prompt, true, answer.Name);
}

TTemplateNameInput& NameInput()
{
  static TTemplateNameInput input = AskTemplateName;
  return input;
}
}  // namespace

// An empty function brings back the built-in question.
void SetTemplateNameInput(TTemplateNameInput input)
{
  NameInput() = input ? std::move(input) : TTemplateNameInput(AskTemplateName);
}

// Takes the highest number in use plus one, so gaps are not filled. With the prefix "Template",
// the names "Template 2", "Template 7" and "Template old" give "Template 8", since "old" is not a
// number; with no match the result ends in 1.
QString ProposeTemplateName(const TTemplateList& templates)
{
  const QString prefix = GetLangStr(NamePrefixText);
  int highest = 0;
  for (int i = 0; i < templates.Count(); ++i)
  {
    const QString& name = templates.Get(i)->FName;
    if (!name.startsWith(prefix))
      continue;
    bool ok = false;
    const int number = name.mid(prefix.size()).trimmed().toInt(&ok);
    if (ok)
      highest = std::max(highest, number);
  }
  return prefix + ' ' + QString::number(highest + 1);
}

bool TemplateSaveAs(QWidget* owner, TTemplateList& templates, TTemplateType templateType, int32_t& idTemplate)
{
  TTemplateNameAnswer answer;
  const TTemplate* current = templates.FindTemplate(idTemplate);
  answer.Name = current ? current->FName : ProposeTemplateName(templates);
  // Declining to overwrite asks again with the answer as the user left it; only cancelling the
  // name question leaves without saving. Keeping the name of an existing template also leads to
  // the overwrite question.
  for (;;)
  {
    if (!NameInput()(owner, templateType, answer))
      return false;
    if (templates.IndexOfTemplate(answer.Name) < 0 ||
        PromptMessageBox(GetLangStr(OverwriteText), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) ==
          IDYES)
      break;
  }
  TTemplate* saved = templates.FindTemplate(answer.Name, true);
  if (!saved)
    return false;
  saved->SetType(templateType);
  // An overwritten template may still hold lines from before, so the text is emptied before the
  // lines for the ticked boxes go in. For ttTask with only Box2 ticked it then holds just
  // "Duration=0".
  saved->FText.Clear();
  if (templateType == ttTask)
  {
    if (answer.Box3)
      saved->FText.Add("StartTime=0");
    if (answer.Box2)
      saved->FText.Add("Duration=0");
  }
  else if (templateType == ttToDo && answer.Box2)
    saved->FText.Add("idList=0");
  saved->SetDefault(answer.Default);
  templates.Store(false);
  // Set only after storing; on every earlier return the caller's id is unchanged.
  idTemplate = saved->FidTemplate;
  return true;
}

TTemplatesDialog::TTemplatesDialog(QWidget* owner, TDB& db, TTemplateType templateType, bool isViewTemplateOpenDlg)
    : TParentModalForm(owner), FTemplateType(templateType), FTemplates(std::make_unique<TTemplateList>(db)),
      FIsViewTemplateOpenDlg(isViewTemplateOpenDlg)
{
  setObjectName("TemplatesDialog");
  SetTag(this, -CaptionText);
  TemplatesSG = new QListWidget(this);
  TemplatesSG->setObjectName("TemplatesSG");
  TemplatesSG->setFixedWidth(SPix(this, 180));
  TemplatesSG->setDragDropMode(QAbstractItemView::InternalMove);
  TemplatesSG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
  TemplatesSG->setItemDelegate(new TTemplateRowDelegate(TemplatesSG));

  DeleteBtn = Button(this, "DeleteBtn", DeleteText);
  MoveUpBtn = Button(this, "MoveUpBtn", MoveUpText);
  MoveDownBtn = Button(this, "MoveDownBtn", MoveDownText);
  SetDefBtn = Button(this, "SetDefBtn", SetDefaultText);
  UnsetDefBtn = Button(this, "UnsetDefBtn", UnsetDefaultText);
  OKBtn = Button(this, "OKBtn", OKText);
  OKBtn->setDefault(true);
  CancelBtn = Button(this, "CancelBtn", CancelText);

  auto* side = new QVBoxLayout();
  if (FIsViewTemplateOpenDlg)
  {
    SetDefBtn->hide();
    UnsetDefBtn->hide();
  }
  for (QPushButton* button : {DeleteBtn, MoveUpBtn, MoveDownBtn, SetDefBtn, UnsetDefBtn})
    side->addWidget(button);
  side->addStretch(1);
  side->addWidget(OKBtn);
  side->addWidget(CancelBtn);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(TemplatesSG);
  layout->addLayout(side);

  connect(DeleteBtn, &QPushButton::clicked, this, &TTemplatesDialog::DeleteBtnClick);
  connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(true); });
  connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(false); });
  connect(SetDefBtn, &QPushButton::clicked, this, [this] { SetDefBtnClick(true); });
  connect(UnsetDefBtn, &QPushButton::clicked, this, [this] { SetDefBtnClick(false); });
  connect(CancelBtn, &QPushButton::clicked, this, &TTemplatesDialog::reject);
  // The changes are stored before the dialog closes. OKBtnClick itself does not close it, which
  // lets DeleteBtnClick use it to store while the dialog stays open.
  connect(OKBtn, &QPushButton::clicked, this,
          [this]
          {
            OKBtnClick();
            done(IDOK);
          });
  connect(TemplatesSG, &QListWidget::currentRowChanged, this, [this] { TemplatesSGClick(); });
  // Translated before it is sized and centred: the texts set its width.
  SetLangStr(this);
}

TTemplatesDialog::~TTemplatesDialog() = default;

// Loads on the first show only, as another load would rebuild the rows and lose renames, moves and
// deletions not yet stored.
void TTemplatesDialog::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  if (!FShown)
  {
    FShown = true;
    FormShow();
  }
}

// The pointer is kept in the row as an integer and refers to a template owned by FTemplates, so
// rows must not outlive the loaded list. No row gives null.
TTemplate* TTemplatesDialog::TemplateOf(const QListWidgetItem* row) const
{
  return row ? reinterpret_cast<TTemplate*>(row->data(TemplateRole).value<quintptr>()) : nullptr;
}

void TTemplatesDialog::FormShow()
{
  FTemplates->Load(FTemplateType);
  TemplatesSG->clear();
  for (int i = 0; i < FTemplates->Count(); ++i)
  {
    TTemplate* t = FTemplates->Get(i);
    auto* row = new QListWidgetItem(t->FName, TemplatesSG);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    row->setData(TemplateRole, QVariant::fromValue(reinterpret_cast<quintptr>(t)));
    row->setData(DefaultRole, t->FDefault);
  }
  if (TemplatesSG->count() > 0)
    TemplatesSG->setCurrentRow(0);
  TemplatesSG->setEnabled(TemplatesSG->count() > 0);
  // Called directly because an empty list has no change of current row to trigger it, and the
  // buttons must still be disabled.
  TemplatesSGClick();
}

// With a current row exactly one of the two default buttons is enabled; with none, all five are
// off. On the first of three rows, moving up is off and moving down is on.
void TTemplatesDialog::TemplatesSGClick()
{
  const int row = TemplatesSG->currentRow();
  const int count = TemplatesSG->count();
  const bool current = row >= 0 && count > 0;
  DeleteBtn->setEnabled(current);
  MoveUpBtn->setEnabled(current && row > 0);
  MoveDownBtn->setEnabled(current && row < count - 1);
  const TTemplate* t = current ? TemplateOf(TemplatesSG->item(row)) : nullptr;
  SetDefBtn->setEnabled(t && !t->FDefault);
  UnsetDefBtn->setEnabled(current && !SetDefBtn->isEnabled());
}

void TTemplatesDialog::SetDefBtnClick(bool value)
{
  QListWidgetItem* current = TemplatesSG->currentItem();
  TTemplate* t = TemplateOf(current);
  if (!t)
    return;
  t->SetDefault(value);
  // Reads the flag again for every row, so that the marks also follow any change SetDefault made
  // to other templates.
  for (int i = 0; i < TemplatesSG->count(); ++i)
    TemplatesSG->item(i)->setData(DefaultRole, TemplateOf(TemplatesSG->item(i))->FDefault);
  TemplatesSGClick();
}

void TTemplatesDialog::MoveBtnClick(bool up)
{
  const int row = TemplatesSG->currentRow();
  const int target = up ? row - 1 : row + 1;
  if (row < 0 || target < 0 || target >= TemplatesSG->count())
    return;
  QListWidgetItem* item = TemplatesSG->takeItem(row);
  // target is the final position in both directions: moving row 1 down takes it out, the old row 2
  // becomes row 1, and inserting at 2 lands just after it.
  TemplatesSG->insertItem(target, item);
  TemplatesSG->setCurrentRow(target);
  TemplatesSG->setFocus();
  TemplatesSGClick();
}

// Removes only the row; the template itself goes in OKBtnClick. For view templates the user
// confirms first and the result is stored at once, together with any pending renames and moves, so
// a later Cancel does not bring the template back.
void TTemplatesDialog::DeleteBtnClick()
{
  const int row = TemplatesSG->currentRow();
  if (row < 0)
    return;
  if (FIsViewTemplateOpenDlg &&
      PromptMessageBox(GetLangStr(DeleteViewText), GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  delete TemplatesSG->takeItem(row);
  TemplatesSG->setEnabled(TemplatesSG->count() > 0);
  TemplatesSGClick();
  if (FIsViewTemplateOpenDlg)
    OKBtnClick();
}

void TTemplatesDialog::OKBtnClick()
{
  // A template without a row is one the user deleted. Rows are compared by pointer, so renamed
  // ones still match.
  QList<const TTemplate*> kept;
  for (int i = 0; i < TemplatesSG->count(); ++i)
    kept << TemplateOf(TemplatesSG->item(i));
  // Runs from the end so that a deletion does not shift the indexes still to be visited.
  for (int i = FTemplates->Count() - 1; i >= 0; --i)
    if (!kept.contains(FTemplates->Get(i)))
      FTemplates->DeleteTemplate(FTemplates->Get(i)->FidTemplate, false);
  // The row order, including moves made by dragging, becomes the stored order.
  for (int i = 0; i < TemplatesSG->count(); ++i)
  {
    TTemplate* t = TemplateOf(TemplatesSG->item(i));
    t->SetIndex(i);
    // An emptied name keeps the old one: a template is found by its name.
    if (const QString name = TemplatesSG->item(i)->text().trimmed(); !name.isEmpty())
      t->SetName(name);
  }
  // Stored once, after all deletions, indexes and names are in place; the callback comes last, so
  // its receiver finds the finished list.
  FTemplates->Store(false);
  if (OnTemplatesChanged)
    OnTemplatesChanged();
}

// Blocks until the dialog closes. False means it was left without OK.
bool EditTemplates(QWidget* owner, TDB& db, TTemplateType templateType)
{
  TTemplatesDialog dialog(owner, db, templateType);
  return dialog.ShowParentModal() == IDOK;
}

// The last argument hides the default buttons and makes each deletion ask and store immediately,
// so even a false result can follow deletions that were stored.
bool EditCustomizedViewTemplates(QWidget* owner, TDB& db, TTemplateType templateType)
{
  TTemplatesDialog dialog(owner, db, templateType, true);
  return dialog.ShowParentModal() == IDOK;
}
