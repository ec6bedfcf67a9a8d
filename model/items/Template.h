#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/NotifyStringList.h"
#include "model/items/ObjectList.h"
#include "model/items/StampedRecord.h"

class TTemplateList;

// The kinds of templates; stored as the ordinal.
enum TTemplateType : uint8_t
{
  ttToDo,
  ttTask,
  ttSearch,
  ttToDosFilter,
  ttContactsFilter,
  ttMailFilter,
  ttContactsCSVImport,
  ttCannedResponse,
  ttNewsletterProject,
  ttTasksFilter,
  ttTasksView,
  ttToDosView,
  ttContactsView,
  ttMailView,
};

// A named text of one kind that the user saves and reuses, kept per database user. What the
// lines hold is the business of the window that writes them.
//
// Setters store only a different value, then stamp the last change and flag the template
// modified; so does any change of FText.
class TTemplate : public TStampedRecord
{
public:
  explicit TTemplate(TTemplateList* List);
  TTemplate(const TTemplate&) = delete;
  TTemplate& operator=(const TTemplate&) = delete;

  void SetType(TTemplateType Value);
  void SetName(const QString& Value);
  void SetIndex(int32_t Value);
  // Making a template the default first clears the flag of the other templates of its kind in
  // the list, so each kind has at most one.
  void SetDefault(bool Value);
  void SetLastChanged(TDateTime Value);

  // The columns of TTemplateList::LoadFields; the stored last-changed time is kept.
  void LoadFromSQL(TSQL& Row);
  void StoreToSQL(TSQL& Statement);
  // Writes a modified template (update, else insert) in write transaction 1, its own unless
  // InTransaction.
  void Store(bool InTransaction);

  TTemplateList* FList;
  int32_t FidTemplate;  // random, at least 100
  TTemplateType FType = ttToDo;
  QString FName;
  TNotifyStringList FText;
  int32_t FIndex = 0;  // position among the templates of its kind
  bool FDefault = false;
};

// The current user's templates (TemplateView shows only that user's rows).
class TTemplateList : public TObjectList<TTemplate>
{
public:
  explicit TTemplateList(TDB& DB);

  static const QString LoadFields;

  TDB& DB() const { return FDB; }

  // Empties the list and loads every template, in the order the database returns.
  void LoadAll();
  // Empties the list and loads the templates of one kind by their index.
  void Load(TTemplateType Type);
  // Every template's Store in one write transaction (its own unless InTransaction).
  void Store(bool InTransaction);
  // A new template placed after the others.
  TTemplate* AddNew();

  int IndexOfTemplate(int32_t id) const;
  int IndexOfTemplate(const QString& Name) const;
  TTemplate* FindTemplate(int32_t id) const;
  // The template of that name; otherwise, with AllowAdd, a new one of that name. None for an
  // empty name.
  TTemplate* FindTemplate(const QString& Name, bool AllowAdd);

  // Deletes the stored template and drops it from the list; nothing for an unknown id.
  void DeleteTemplate(int32_t id, bool InTransaction);
  // Deletes every template of the list, in one write transaction, and empties the list.
  void DeleteAllTemplates();

private:
  void LoadRows(TSQL& SQL);
  void DeleteStored(int32_t id);

  TDB& FDB;
};
