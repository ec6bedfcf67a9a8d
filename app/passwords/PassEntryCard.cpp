#include "app/passwords/PassEntryCard.h"

#include "app/passwords/PassGenDlg.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagText.h"
#include "model/types/PassEntryList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr int GenerateText = /*lang*/ 6817;
constexpr int GroupsText = /*lang*/ 233;
constexpr int NotesPromptText = /*lang*/ 325;
constexpr int32_t RetiredField = 804;

const char* PassEditName = "PassEdit";

QLabel* Caption(const QString& text, QWidget* parent)
{
  auto* label = new QLabel(parent);
  label->setFixedWidth(SPix(parent, 120));
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
  label->setToolTip(text);
  label->setStyleSheet(QStringLiteral("color: grey"));
  return label;
}
}  // namespace

TPassEntryCard::TPassEntryCard(QWidget* parent) : QWidget(parent)
{
  FLayout = new QVBoxLayout(this);
  PassNewLbl = new TTagText(this);
  QFont title = PassNewLbl->font();
  title.setPixelSize(SPix(this, 22));
  PassNewLbl->setFont(title);
  PassNewLbl->setMinimumHeight(SPix(this, 32));
  FLayout->addWidget(PassNewLbl);
  OnGeneratePassword = [](QWidget* owner, const QString& current) { return ::GeneratePassword(owner, current, false); };
  SetEntry(nullptr);
}

void TPassEntryCard::SetEntry(TPassEntry* entry)
{
  FidEntry = entry ? entry->GetidItem() : 0;
  if (entry)
    entry->SetLastUsed(Clock::Now());
  Rebuild();
}

TPassEntry* TPassEntryCard::Entry() const
{
  return FidEntry != 0 && OnFindEntry ? OnFindEntry(FidEntry) : nullptr;
}

QWidget* TPassEntryCard::FieldControl(int32_t idField) const
{
  for (auto it = FValueOf.begin(); it != FValueOf.end(); ++it)
    if (it.value() == idField)
    {
      QWidget* control = qobject_cast<QWidget*>(it.key());
      // A formatted-text field is reported as its frame.
      if (auto* frame = control ? qobject_cast<TTagEditFrame*>(control->parentWidget()) : nullptr)
        return frame;
      return control;
    }
  return nullptr;
}

void TPassEntryCard::Rebuild()
{
  TPassEntry* entry = Entry();
  FValueOf.clear();
  delete FRows;
  PassGenBtn = nullptr;
  MaskBtn = nullptr;
  PassNewNotesTEF = nullptr;
  PassNewLbl->SetCaption(entry ? entry->GetFieldByIDHTML(PassField::Title).trimmed() : QString());
  PassNewLbl->setVisible(entry);
  if (!entry)
    return;
  auto* rows = new QWidget(this);
  FRows = rows;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  const bool readOnly = entry->GetReadOnly();
  const int rowHeight = std::max(SPix(this, 25), SPix(this, Params::MainForm.FontSize * 25 / 10));

  TPassEntryFieldList& fields = entry->GetFieldDefs();
  for (int i = 0; i < fields.EnabledCount(); ++i)
  {
    const TPassEntryField* field = fields.Items(i);
    const int32_t id = field->GetidField();
    if (id == PassField::Notes || id == RetiredField || id == PassField::Title)
      continue;
    const QString value = entry->GetFieldByID(id);
    if (value.trimmed().isEmpty())
      continue;
    auto* row = new QWidget(rows);
    row->setFixedHeight(rowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(Caption(field->GetName(), row));
    if (id == PassField::Password || field->GetMasked())
    {
      auto* edit = new QLineEdit(value, row);
      edit->setObjectName(PassEditName);
      edit->setEchoMode(Params::Passwords.ShowPassword ? QLineEdit::Normal : QLineEdit::Password);
      edit->setReadOnly(readOnly);
      edit->setFrame(false);
      edit->installEventFilter(this);
      FValueOf.insert(edit, id);
      line->addWidget(edit, 1);
      if (id == PassField::Password)
      {
        if (!readOnly)
        {
          PassGenBtn = new QToolButton(row);
          PassGenBtn->setText(GetLangStr(GenerateText));
          connect(PassGenBtn, &QToolButton::clicked, this, [this] { PassGenBtnClick(); });
          line->addWidget(PassGenBtn);
        }
        MaskBtn = new QToolButton(row);
        MaskBtn->setText(QString(QChar(Params::Passwords.ShowPassword ? 0x25CB : 0x25CF)));
        connect(MaskBtn, &QToolButton::clicked, this, [this] { MaskBtnClick(); });
        line->addWidget(MaskBtn);
      }
    }
    else
    {
      auto* frame = new TTagEditFrame(row);
      frame->setFrameShape(QFrame::NoFrame);
      frame->setFixedHeight(rowHeight - 2);
      frame->SetImmediateJump(true);
      frame->SetText(entry->GetFieldByIDHTML(id));
      frame->RichViewEdit->setReadOnly(readOnly);
      frame->RichViewEdit->installEventFilter(this);
      FValueOf.insert(frame->RichViewEdit, id);
      connect(frame, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) {
        if (TPassEntry* entry = Entry())
          entry->AddTag(tag);
      });
      line->addWidget(frame, 1);
    }
    rowsLayout->addWidget(row);
  }

  const QString groups = entry->GetGroupNames();
  if (!groups.isEmpty())
  {
    auto* heading = new QLabel(GetLangStr(GroupsText), rows);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    rowsLayout->addWidget(heading);
    auto* names = new QLabel(groups, rows);
    names->setEnabled(!readOnly);
    rowsLayout->addWidget(names);
  }

  PassNewNotesTEF = new TTagEditFrame(rows);
  PassNewNotesTEF->SetIsNotesTEF(true);
  PassNewNotesTEF->SetTextHint(GetLangStr(NotesPromptText));
  PassNewNotesTEF->setMinimumHeight(SPix(this, 134));
  PassNewNotesTEF->SetText(entry->GetNotesHTML());
  PassNewNotesTEF->RichViewEdit->setReadOnly(readOnly);
  // Attached after the text is in, so loading is no edit.
  PassNewNotesTEF->RichViewEdit->installEventFilter(this);
  rowsLayout->addWidget(PassNewNotesTEF, 1);
  FLayout->addWidget(rows, 1);
  rows->show();
}

bool TPassEntryCard::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::FocusOut && Entry())
  {
    if (PassNewNotesTEF && watched == PassNewNotesTEF->RichViewEdit)
      StoreNotes();
    else if (FValueOf.contains(watched))
    {
      const int32_t id = FValueOf.value(watched);
      if (auto* edit = qobject_cast<QLineEdit*>(watched))
        StoreValue(id, edit->text(), false);
      else if (auto* frame = qobject_cast<TTagEditFrame*>(static_cast<QWidget*>(watched)->parentWidget()))
        StoreValue(id, frame->GetText(), true);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TPassEntryCard::StoreValue(int32_t idField, const QString& value, bool tagText)
{
  TPassEntry* entry = Entry();
  if (!entry || entry->GetReadOnly())
    return;
  const QString stored = tagText ? entry->GetFieldByIDHTML(idField) : entry->GetFieldByID(idField);
  if (value == stored)
    return;
  if (tagText)
    entry->SetFieldByIDHTML(idField, value);
  else
    entry->SetFieldByID(idField, value);
  entry->Store(false);
  PassNewLbl->SetCaption(entry->GetFieldByIDHTML(PassField::Title).trimmed());
  if (OnStored)
    OnStored(*entry);
}

void TPassEntryCard::StoreNotes()
{
  TPassEntry* entry = Entry();
  if (!entry || entry->GetReadOnly() || !PassNewNotesTEF->RichViewEdit->document()->isModified())
    return;
  entry->SetNotesHTML(PassNewNotesTEF->GetText());
  entry->Store(false);
  PassNewNotesTEF->RichViewEdit->document()->setModified(false);
  if (OnStored)
    OnStored(*entry);
}

void TPassEntryCard::MaskBtnClick()
{
  Params::Passwords.ShowPassword = !Params::Passwords.ShowPassword;
  for (QLineEdit* edit : findChildren<QLineEdit*>(PassEditName))
    edit->setEchoMode(Params::Passwords.ShowPassword ? QLineEdit::Normal : QLineEdit::Password);
  if (MaskBtn)
  {
    MaskBtn->setText(QString(QChar(Params::Passwords.ShowPassword ? 0x25CB : 0x25CF)));
    MaskBtn->clearFocus();
  }
}

void TPassEntryCard::PassGenBtnClick()
{
  TPassEntry* entry = Entry();
  if (!entry)
    return;
  const QString password = OnGeneratePassword(this, entry->GetFieldByID(PassField::Password));
  if (password.isEmpty())
    return;
  entry->SetFieldByID(PassField::Password, password);
  entry->Store(false);
  if (OnStored)
    OnStored(*entry);
  Rebuild();
}
