#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "foundation/settings/Params.h"
#include "model/views/View.h"

class TToDo;
class TToDoList;
class TToDoListInfoList;

// The view settings of the to-do screens that live in the program rather than in a view: the
// [ToDo] keys of the settings file, so that a user's choices outlast the run.
struct TToDoViewOptions
{
  static inline int32_t& SidebarDateMode = Params::ToDo.SidebarDateMode;
  static inline int32_t& TodayDateMode = Params::ToDo.TodayDateMode;
  static inline int32_t& DateMode = Params::ToDo.DateMode;
  // 1: the to-do screens keep their settings per to-do list; else one set for all lists.
  static inline int32_t& PerList = Params::ToDo.PerList;
  static inline bool& SidebarHideCompleted = Params::ToDo.SidebarHideCompleted;
};

// The model of a to-do list on screen: the to-do module (view id 3), the today list (18) and
// the side panel (19). Shows the to-dos flat or as a tree of sub-to-dos, keeps a view mode, a
// date mode, a hide-completed switch, the categories shown and (view 3) a template id among the
// user's parameters, for the shown to-do list when settings are kept per list.
class TToDoView : public TView
{
public:
  static constexpr int32_t ModuleViewID = 3;
  static constexpr int32_t TodayViewID = 18;
  static constexpr int32_t SidebarViewID = 19;

  TToDoView(TDB& DB, int32_t idView);
  ~TToDoView() override;

  // The captions of the to-do columns, else the name of the custom field with that id.
  QString GetFieldName(int32_t idField) const override;
  TZELKItemList& GetDataList() override;
  TToDoList& GetToDos() const { return *FToDos; }
  QString GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat) override;
  // Flat, or in tree mode ancestors first so that sub-to-dos stay under their parents.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2, bool OneLevel);
  // The layout and the user's parameters; a column per custom field without one, none for a
  // field that is gone or out of use.
  void Load(int64_t idParent) override;
  void Store() override;

  int32_t GetViewMode() const { return FViewMode; }
  void SetViewMode(int32_t Value);
  int32_t GetDateMode() const;
  void SetDateMode(int32_t Value);
  bool GetHideCompleted() const;
  void SetHideCompleted(bool Value);
  int32_t GetTemplateID() const { return FTemplateID; }
  // View 3 only.
  void SetTemplateID(int32_t Value);
  const QStringList& GetShowCategories() const { return FShowCategories; }
  void SetShowCategories(const QStringList& Value);
  // The name of a to-do list; empty for an unknown one.
  QString GetListName(int32_t idList);
  // The names are read again at the next GetListName: a list may have been renamed meanwhile.
  void ForgetListNames();
  // Drops the to-dos whose category is not shown (nothing while no category is chosen).
  void DeleteCategories();

private:
  int CompareToDo(TToDo& A, TToDo& B, int32_t K);
  int CompareFlat(TToDo& A, TToDo& B);
  // The parent the per-user parameters are kept for.
  int64_t ParamParent(int64_t idParent) const;

  std::unique_ptr<TToDoList> FToDos;
  int32_t FViewMode = 0;
  int32_t FDateMode = 0;
  QStringList FShowCategories;
  bool FHideCompleted = false;
  std::unique_ptr<TToDoListInfoList> FLists;
  int32_t FTemplateID = 0;
};
