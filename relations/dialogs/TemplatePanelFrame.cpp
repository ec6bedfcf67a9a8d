/*
 * Fills a drop-down with the templates of one type and reports the choice to the editor that hosts
 * it. Load creates the template list and has to come first; until then, and again after Done,
 * selecting and saving give nothing. Entry 0 means no template, entries 1 to Count are the
 * templates in list order, and a last entry for managing them exists only when there is at least
 * one. Refills block the combo's own signals, so the panel decides itself when TemplateChanged
 * fires.
 */
#include "relations/dialogs/TemplatePanelFrame.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QToolButton>
#include <algorithm>

#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "relations/dialogs/TemplatesDialog.h"

namespace
{
constexpr int SaveText = /*lang*/ 1301;
constexpr int NoTemplateText = /*lang*/ 1308;
constexpr int ManageText = /*lang*/ 1309;

// The list opens at least as wide as the box and at most twice as wide, to fit the longest name.
class TTemplatesCombo : public QComboBox
{
public:
  using QComboBox::QComboBox;

  void showPopup() override
  {
    int widest = 0;
    const QFontMetrics metrics(font());
    for (int i = 0; i < count(); ++i)
      widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // For a box 100 wide, a longest name of 40 gives 55 and is raised to 100, while one of 230
    // gives 245 and is cut to 200.
    view()->setMinimumWidth(std::clamp(widest + 15, width(), 2 * width()));
    QComboBox::showPopup();
  }
};
}  // namespace

TTemplatePanelFrame::TTemplatePanelFrame(QWidget* parent) : QWidget(parent)
{
  setObjectName("TemplatePanelFrame");
  TemplatesCB = new TTemplatesCombo(this);
  TemplatesCB->setObjectName("TemplatesCB");
  TemplatesCB->setMaxVisibleItems(24);
  SaveBtn = new QToolButton(this);
  SaveBtn->setObjectName("SaveBtn");
  SaveBtn->setAutoRaise(true);
  SetTag(SaveBtn, -SaveText);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(TemplatesCB, 1);
  layout->addWidget(SaveBtn);
  SetLangStr(this);
  connect(TemplatesCB, &QComboBox::currentIndexChanged, this, [this] { emit TemplateChanged(); });
  connect(SaveBtn, &QToolButton::clicked, this, &TTemplatePanelFrame::SaveClicked);
}

TTemplatePanelFrame::~TTemplatePanelFrame() = default;

void TTemplatePanelFrame::Load(TDB& db, TTemplateType templateType, bool readOnly, bool applyDefault)
{
  FDB = &db;
  if (!FTemplates)
    FTemplates = std::make_unique<TTemplateList>(db);
  FTemplateType = templateType;
  // -1 asks for the default template and 0 matches none, which leaves the first entry selected.
  UpdateTemplates(applyDefault ? -1 : 0);
  setEnabled(!readOnly);
}

void TTemplatePanelFrame::Done() { FTemplates.reset(); }

void TTemplatePanelFrame::LanguageChanged()
{
  FIgnoreChanges = true;
  SetLangStr(this);
  if (TemplatesCB->count() > 0)
  {
    QSignalBlocker block(TemplatesCB);
    TemplatesCB->setItemText(0, GetLangStr(NoTemplateText));
    // Only with templates present is the last entry the manage one; otherwise the last entry is
    // the first.
    if (FTemplates && FTemplates->Count() > 0)
      TemplatesCB->setItemText(TemplatesCB->count() - 1, GetLangStr(ManageText));
  }
  FIgnoreChanges = false;
}

// An id that is no longer in the list falls back to entry 0. Only a request for the default
// announces its result, and only if a default was found; other refills stay silent, so the
// editor's contents are not replaced.
void TTemplatePanelFrame::UpdateTemplates(int32_t idTemplate)
{
  if (!FTemplates)
    return;
  FIgnoreChanges = true;
  int selected = 0;
  {
    QSignalBlocker block(TemplatesCB);
    TemplatesCB->clear();
    FTemplates->Load(FTemplateType);
    TemplatesCB->addItem(GetLangStr(NoTemplateText));
    for (int i = 0; i < FTemplates->Count(); ++i)
    {
      const TTemplate* t = FTemplates->Get(i);
      TemplatesCB->addItem(t->FName, t->FidTemplate);
      if ((idTemplate > 0 && t->FidTemplate == idTemplate) || (idTemplate < 0 && t->FDefault))
        selected = i + 1;
    }
    TemplatesCB->setEnabled(FTemplates->Count() > 0);
    if (FTemplates->Count() > 0)
      TemplatesCB->addItem(GetLangStr(ManageText));
    TemplatesCB->setCurrentIndex(selected);
  }
  FIgnoreChanges = false;
  if (idTemplate < 0 && selected > 0)
    emit TemplateChanged();
}

TTemplate* TTemplatePanelFrame::GetSelected()
{
  const int index = TemplatesCB->currentIndex();
  if (!FTemplates || index <= 0 || index > FTemplates->Count())
    return nullptr;
  TTemplate* t = FTemplates->Get(index - 1);
  // Remembered so that the selection can return here after the manage entry was chosen.
  FLastSelectedID = t->FidTemplate;
  return t;
}

// Not a plain query: with the manage entry current it runs the modal templates dialog, reloads the
// list and goes back to the template last fetched by GetSelected.
bool TTemplatePanelFrame::GetIgnoreChanges()
{
  if (FIgnoreChanges)
    return true;
  if (!FTemplates || FTemplates->Count() == 0)
    return false;
  if (TemplatesCB->currentIndex() == TemplatesCB->count() - 1)
  {
    EditTemplates(window(), *FDB, FTemplateType);
    UpdateTemplates(FLastSelectedID);
    return true;
  }
  return false;
}

bool TTemplatePanelFrame::SaveAs()
{
  if (!FTemplates)
    return false;
  const TTemplate* selected = GetSelected();
  // -1 stands for no current template, which makes TemplateSaveAs propose a fresh name. On success
  // the id comes back as that of the saved template.
  int32_t id = selected ? selected->FidTemplate : -1;
  if (!TemplateSaveAs(window(), *FTemplates, FTemplateType, id))
    return false;
  UpdateTemplates(id);
  return true;
}
