#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "model/items/Template.h"

class QComboBox;
class QToolButton;
class TDB;

// The template bar of an item editor: a drop-down of the saved templates of one kind (first an
// entry for none, last one that opens the templates dialog) and a button that saves the editor's
// state as a template. The editor applies what GetSelected gives when TemplateChanged fires and
// GetIgnoreChanges says the change is the user's.
class TTemplatePanelFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TTemplatePanelFrame(QWidget* parent = nullptr);
  ~TTemplatePanelFrame() override;

  // With applyDefault the default template is chosen, and TemplateChanged fires once for it.
  void Load(TDB& db, TTemplateType templateType, bool readOnly, bool applyDefault);
  void Done();
  void LanguageChanged();
  // The chosen template; none for the first and the last entry.
  TTemplate* GetSelected();
  // True while the bar refills; the dialog entry opens the templates dialog and answers true.
  bool GetIgnoreChanges();
  // Saves as a template under a name the user gives; the drop-down then shows it.
  bool SaveAs();
  // idTemplate > 0 selects that template, < 0 the default one.
  void UpdateTemplates(int32_t idTemplate);

  QComboBox* TemplatesCB;
  QToolButton* SaveBtn;
  TTemplateList* Templates() const { return FTemplates.get(); }

signals:
  // The drop-down's choice changed.
  void TemplateChanged();
  void SaveClicked();

private:
  TDB* FDB = nullptr;
  TTemplateType FTemplateType = ttToDo;
  std::unique_ptr<TTemplateList> FTemplates;
  bool FIgnoreChanges = false;
  int32_t FLastSelectedID = 0;
};
