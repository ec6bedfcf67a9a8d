#include "app/contacts/ContEditDialog.h"

#include "app/contacts/ContactEditing.h"

#include "controls/tabs/PageControl.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/LangControls.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/links/LinksFrame.h"

#include <QTimer>
#include <QVBoxLayout>
#include <set>

// The page of the contact's related items: the links panel for the contact and the messages of
// its e-mail addresses.

namespace
{
constexpr int ReferencesText = /*lang*/ 243;
}  // namespace

void TContEditDialog::CreateReferencesPage()
{
  ReferencesTS = new TZELKTabSheet(PageControl1);
  ReferencesTS->setObjectName("ReferencesTS");
  SetTag(ReferencesTS, -ReferencesText);
  auto* Layout = new QVBoxLayout(ReferencesTS);
  Layout->setContentsMargins(0, 0, 0, 0);
  LinksFrame1 = new TLinksFrame(ReferencesTS);
  Layout->addWidget(LinksFrame1);
  LinksFrame1->OnCountChanged = [this] { UpdateLinksCaption(); };
  // Loaded only when its page shows: the search of the addresses' messages costs time the
  // other pages do not need.
  // The page control names its new page only after the pages showed and hid.
  ReferencesTS->OnShow = [this] { QTimer::singleShot(0, this, [this] { InitReferencesPage(); }); };
}

QString TContEditDialog::RelatedEmails() const
{
  return GridEmails(*PersonalSG);
}

void TContEditDialog::InitReferencesPage()
{
  if (PageControl1->ActivePage() != ReferencesTS)
    return;
  ++LinksLoads;
  LinksFrame1->Load(&Contact(), RelatedEmails(), false, true);
  UpdateLinksCaption();
}

void TContEditDialog::UpdateLinksCaption()
{
  const int Count = LinksFrame1->Count();
  ReferencesTS->SetCaption(GetLangStr(ReferencesText) +
                           (Count > 0 ? QStringLiteral(" (") + QString::number(Count) + u')' : QString()));
  UpdateTabButtons();
}
