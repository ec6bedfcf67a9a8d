#include "app/calendar/EditorPages.h"

#include "controls/tabs/PageControl.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/links/LinksFrame.h"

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
  Files->OnCaptionChange = [page, Changed](const QString& caption) {
    page->SetCaption(caption);
    Changed();
  };
  Links->OnCountChanged = Changed;
}
