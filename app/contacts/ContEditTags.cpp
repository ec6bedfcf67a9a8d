/*
 * Shows the contact's tags as a row of labels and turns clicks and typed tags into changes of the
 * contact. A removal or a confirmed pick alters the contact first, then UpdateTags rereads its tag
 * text and fills the row again. CreateTagControls has to run after NotesMem exists, because it
 * connects to that editor's signal. A width change reaches UpdateTags through a timer, and
 * FLoading holds both back while the window is being filled.
 */
#include "app/contacts/ContEditDialog.h"

#include "app/contacts/ContTagBar.h"
#include "controls/TagEditFrame.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/TagStore.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagExplorerForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

// The bar of the contact's tags: its buttons, the tags typed in the window's texts, the tag
// picker and the tag explorer.

namespace
{
constexpr int SelectTagsText = /*lang*/ 3229;
// The wait starts again with each width change, so a drag of the window's edge ends in one refill
// 250 ms after the last step.
constexpr int ResizeDelayMs = 250;
constexpr int BarMargin = 12;
}  // namespace

void TContEditDialog::CreateTagControls(QWidget* Parent)
{
  ForTagsPan = new QWidget(Parent);
  ForTagsPan->setObjectName("ForTagsPan");
  auto* Layout = new QVBoxLayout(ForTagsPan);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  TagsPnl = new TContTagBar(ForTagsPan);
  TagsPnl->OnTagClick = [this](const QString& Tag) { TagClick(Tag); };
  // Later: the click comes from a button the rebuild takes away.
  TagsPnl->OnDelTag = [this](const QString& Tag) {
    QTimer::singleShot(0, this, [this, Tag] { DelTagClick(Tag); });
  };
  auto* Bar = new QHBoxLayout;
  const int Margin = SPix(this, BarMargin);
  Bar->setContentsMargins(Margin, Margin, Margin, 0);
  Bar->addWidget(TagsPnl);
  Layout->addLayout(Bar);
  TagsLine = new QFrame(ForTagsPan);
  TagsLine->setObjectName("TagsLine");
  static_cast<QFrame*>(TagsLine)->setFrameShape(QFrame::HLine);
  TagsLine->hide();
  Layout->addWidget(TagsLine);
  // Hidden until UpdateTags finds at least one tag.
  TagsPnl->hide();

  SelectTagsAC = new QAction(this);
  SelectTagsAC->setObjectName("SelectTagsAC");
  SetTag(SelectTagsAC, -SelectTagsText);
  connect(SelectTagsAC, &QAction::triggered, this, [this] { SelectTagsACExecute(); });

  ResizeTimer = new QTimer(this);
  ResizeTimer->setSingleShot(true);
  ResizeTimer->setInterval(ResizeDelayMs);
  connect(ResizeTimer, &QTimer::timeout, this, [this] { UpdateTags(); });
  connect(NotesMem, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& Tag) { OnInputTag(Tag); });
}

void TContEditDialog::UpdateTags()
{
  if (FLoading || !TagsPnl)
    return;
  // This refill also serves a resize still waiting for its turn.
  ResizeTimer->stop();
  const QString Tags = Contact().GetTags();
  QStringList List = ReadTagsText(Tags);
  TagsPnl->setVisible(!List.isEmpty());
  TagsLine->setVisible(!List.isEmpty() && AllFieldsShown());
  TagsPnl->SetTags(List, !ReadOnlyCB->isChecked());
  UpdateTagActions();
}

void TContEditDialog::UpdateTagActions()
{
  SelectTagsAC->setEnabled(!ReadOnlyCB->isChecked() && !Locked());
}

void TContEditDialog::DelTagClick(const QString& Tag)
{
  // Tested here because the call arrives through a zero timer, after the click itself has been
  // handled.
  if (ReadOnlyCB->isChecked())
    return;
  Contact().RemoveTag(Tag);
  FModified = true;
  UpdateTags();
}

void TContEditDialog::TagClick(const QString& Tag)
{
  // The tags go over without blanks after the commas: "Home, Work" becomes "Home,Work".
  ShowTagExplorer(FDB, Contact().GetTags().replace(QStringLiteral(", "), QStringLiteral(",")), Tag, &Contact());
}

void TContEditDialog::OnInputTag(const QString& Tag)
{
  FContacts->AddTag(Tag, QString::number(FidContact));
}

void TContEditDialog::AddTag(const QString& TagName)
{
  if (ReadOnlyCB->isChecked())
    return;
  OnInputTag(TagName);
}

void TContEditDialog::SelectTagsACExecute()
{
  if (ReadOnlyCB->isChecked() || Locked())
    return;
  // A false result leaves the contact's modified state and the row of tags as they were.
  if (!SelectTags(this, FDB, QCursor::pos(), Contact(), false))
    return;
  FModified = true;
  UpdateTags();
  PersonalSG->viewport()->update();
}

void TContEditDialog::resizeEvent(QResizeEvent* Event)
{
  TAppWindowForm::resizeEvent(Event);
  // A change of height alone needs no refill. The timer is tested because a resize can come before
  // CreateTagControls has made it.
  if (!FLoading && ResizeTimer && Event->size().width() != Event->oldSize().width())
    ResizeTimer->start();
}
