#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <cstdint>
#include <vector>

class TMailThread;

// What the mail threads window shows of one thread, taken at a refresh: the window never
// keeps a thread itself, since the registry may free or replace one between two refreshes.
struct TMailThreadRow
{
  int32_t idThread = 0;  // the registry thread's, or the worker's number in the mail log
  int32_t idAccount = 0;
  bool Manager = false;
  QString Account, Task, Status;
  double Progress = -1;  // below 0: not known
  bool Error = false;
  // The picture of the task column: 0 working (or stopped), 1 sending, 2 done or idle, 4 error.
  int Image = 0;
  std::vector<TMailThreadRow> Workers;
};

// A status as the window draws it, in tag text: its web links as links and, when it ends with
// ")", the part from its first "(" in grey (lighter on a selected row).
QString MailThreadStatusTagText(const QString& Status, bool Selected);

// The rows of the registered threads that run or are in error, in the registry's order; a
// manager's busy workers (those that run or are in error) below it.
std::vector<TMailThreadRow> MailThreadRows(const std::vector<TMailThread*>& Threads);

// The threads as a tree: account, task, progress and status. A refresh keeps the rows that
// stay (their selection and expansion), removes what went and adds what came.
class TMailThreadsModel : public QAbstractItemModel
{
public:
  enum TColumn
  {
    colAccount,
    colTask,
    colProgress,
    colStatus,
    ColumnCount
  };
  static constexpr int ProgressRole = Qt::UserRole;
  static constexpr int ImageRole = Qt::UserRole + 1;
  static constexpr int ErrorRole = Qt::UserRole + 2;

  using QAbstractItemModel::QAbstractItemModel;

  void Update(std::vector<TMailThreadRow> Rows);
  // The row of an index, or nullptr.
  const TMailThreadRow* Row(const QModelIndex& Index) const;
  QModelIndex IndexOf(int32_t idThread) const;
  QStringList Headers;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override { return ColumnCount; }
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
  // Brings List (the children of Parent) to New, keeping what stays.
  void Merge(std::vector<TMailThreadRow>& List, std::vector<TMailThreadRow>& New, const QModelIndex& Parent);
  // The row of the manager whose workers' indexes carry Key; -1 when none.
  int ManagerRow(quintptr Key) const;

  std::vector<TMailThreadRow> FRows;
};
