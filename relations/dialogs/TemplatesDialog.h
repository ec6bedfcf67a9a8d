#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/ui/ParentModalForm.h"
#include "model/items/Template.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class TDB;

// The templates of one kind: renamed in place, reordered, deleted, one made the default. The
// vault sees the changes on OK only, except in the saved-views use, where every confirmed delete
// is stored at once.
class TTemplatesDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TTemplatesDialog(QWidget* owner, TDB& db, TTemplateType templateType, bool isViewTemplateOpenDlg = false);
  ~TTemplatesDialog() override;

  // Told after OK stored the templates, so the views showing them reload; the program installs it.
  static inline std::function<void()> OnTemplatesChanged;

  void FormShow();
  void TemplatesSGClick();
  void MoveBtnClick(bool up);
  void SetDefBtnClick(bool value);
  void DeleteBtnClick();
  void OKBtnClick();

  QListWidget* TemplatesSG;
  QPushButton* DeleteBtn;
  QPushButton* MoveUpBtn;
  QPushButton* MoveDownBtn;
  QPushButton* SetDefBtn;
  QPushButton* UnsetDefBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  TTemplateType FTemplateType;
  std::unique_ptr<TTemplateList> FTemplates;
  bool FIsViewTemplateOpenDlg;

protected:
  void showEvent(QShowEvent* event) override;

private:
  TTemplate* TemplateOf(const QListWidgetItem* row) const;
  bool FShown = false;
};

bool EditTemplates(QWidget* owner, TDB& db, TTemplateType templateType);
bool EditCustomizedViewTemplates(QWidget* owner, TDB& db, TTemplateType templateType);

// The name first offered for a new template: language text 1303, a blank and one above the
// highest number that follows that text in the names in use (a name without a number counts 0).
QString ProposeTemplateName(const TTemplateList& templates);

// What the name prompt of TemplateSaveAs asks: the name and the boxes of the kind (events:
// default, duration, start time; to-dos: default, list). False on Cancel. The program's is the
// text-input dialog; tests replace it.
struct TTemplateNameAnswer
{
  QString Name;
  bool Default = false;
  bool Box2 = false;
  bool Box3 = false;
};
using TTemplateNameInput = std::function<bool(QWidget* owner, TTemplateType type, TTemplateNameAnswer& answer)>;
void SetTemplateNameInput(TTemplateNameInput input);

// Saves a template of the kind under a name the user gives, proposing the template idTemplate's
// own name or a numbered one; an existing name is overwritten only when the user agrees, else
// asked again. Clears the text and writes the option lines of the ticked boxes, stores the list
// (one default per kind). idTemplate becomes the saved one's id; false on Cancel.
bool TemplateSaveAs(QWidget* owner, TTemplateList& templates, TTemplateType templateType, int32_t& idTemplate);
