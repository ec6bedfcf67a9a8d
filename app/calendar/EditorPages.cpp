/*
 * Builds widgets for the editors and hands them back as plain pointers, each created under a Qt
 * parent that owns it. Both relation pages get a layout without margins holding one frame, whose
 * callbacks then report changes to the editor.
 */
#include "app/calendar/EditorPages.h"

#include "controls/tabs/PageControl.h"
#include "foundation/core/LangTexts.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/links/LinksFrame.h"

#include <QToolButton>
#include <QVBoxLayout>

void MakeRelationPages(TZELKTabSheet& Attachments, TZELKTabSheet& References, TAttachmFilesFrame*& Files,
                       TLinksFrame*& Links, const std::function<void()>& Changed)
{
  auto* attachmentsLayout = new QVBoxLayout(&Attachments);
  attachmentsLayout->setContentsMargins(0, 0, 0, 0);
  Files = new TAttachmFilesFrame(&Attachments);
  attachmentsLayout->addWidget(Files);
  auto* linksLayout = new QVBoxLayout(&References);
  linksLayout->setContentsMargins(0, 0, 0, 0);
  Links = new TLinksFrame(&References);
  linksLayout->addWidget(Links);
  TZELKTabSheet* page = &Attachments;
  // The page takes the caption before Changed runs, so Changed can already read the new one there.
  // The lambda keeps its own copy of Changed but only the page's address, so the page must outlive
  // these calls.
  Files->OnCaptionChange = [page, Changed](const QString& caption) {
    page->SetCaption(caption);
    Changed();
  };
  Links->OnCountChanged = Changed;
}

QToolButton* MakeQuickPrintButton(QWidget* Parent)
{
  auto* button = new QToolButton(Parent);
  button->setObjectName("QuickPrintTBI");
  // The command's caption without its accelerator: Alt+P stays the editor's own.
  const QString caption = GetLangStr(/*lang*/ 3501).remove(QLatin1Char('&'));
  button->setText(caption);
  button->setToolTip(caption);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
