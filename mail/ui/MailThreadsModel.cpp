/*
 * Takes snapshots of the running or failed mail threads as plain rows and keeps them as a
 * two-level Qt tree. MailThreadRows copies the values out of the threads; Update passes the rows
 * to Merge, which matches them with FRows by idThread and announces what went, came or changed, so
 * views can keep their state. A worker's index carries its manager's thread id + 1 as internal id
 * and a thread's carries 0; index, parent, Row and rowCount tell the two levels apart by it.
 */
#include "mail/ui/MailThreadsModel.h"

#include <algorithm>

#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThread.h"

namespace
{
// An error wins over the rest, then a stopped thread; progress counts only for a running IMAP
// thread or manager. There 0.4 gives 0 (working), while -1 (not known) and 1 give 2 (idle or
// done). In the other modes the mode's number is itself the picture.
int ImageOf(bool Error, bool Running, bool Cancelled, int Mode, double Progress)
{
  if (Error)
    return 4;
  if (!Running)
    return Cancelled ? 0 : 2;
  if (Mode == mtmIMAP || Mode == mtmIMAPManager)
    return Progress < 0 || Progress >= 1 ? 2 : 0;
  return Mode;
}

// Worker ids come from the mail log's numbering; they are told from threads by their sign.
int32_t WorkerKey(const TIMAPWorker& Worker)
{
  // The extra 1 keeps worker number 0 apart from thread id 0: 0 becomes -1 and 4 becomes -5.
  return -1 - Worker.ThreadNumber();
}
}

QString MailThreadStatusTagText(const QString& Status, bool Selected)
{
  // A server's text is plain: what looks like markup in it is shown as it came.
  QString Text = DetectURLInString(EscapeTagText(Status), false);
  // The first "(" counts, so "Idle (2) (slow)" turns grey from "(2)" on; a text ending in ")"
  // without a "(" stays as it is.
  const qsizetype Open = Text.indexOf(u'(');
  if (Text.endsWith(u')') && Open >= 0)
    Text = Text.left(Open) + "<font color=\"" + (Selected ? "#DDDDDD" : "#999999") + "\">" + Text.mid(Open) + "</font>";
  return Text;
}

std::vector<TMailThreadRow> MailThreadRows(const std::vector<TMailThread*>& Threads)
{
  std::vector<TMailThreadRow> Rows;
  for (TMailThread* Thread : Threads)
  {
    // A failed thread keeps its row after it stopped, so its error can still be read; one that
    // stopped without an error drops out, and its workers with it.
    const bool Error = Thread->HasError();
    if (!Error && !Thread->IsRun())
      continue;
    TMailThreadRow Row;
    Row.idThread = Thread->FidThread;
    Row.idAccount = Thread->FidAccount;
    Row.Account = Thread->GetAccountName();
    Row.Task = Thread->GetTask();
    Row.Status = Thread->GetStatus();
    Row.Progress = Thread->GetProgress();
    Row.Error = Error;
    Row.Image = ImageOf(Error, Thread->IsRun(), Thread->FCancel, Thread->FMailThreadMode, Row.Progress);
    if (auto* Manager = dynamic_cast<TIMAPThreadManager*>(Thread))
    {
      Row.Manager = true;
      for (int I = 0; I < Manager->WorkerCount(); ++I)
      {
        TIMAPWorker& Worker = Manager->Worker(I);
        const QString WorkerError = Worker.GetError();
        // A worker waiting for its next action is not shown.
        if (WorkerError.isEmpty() && (!Worker.IsRun() || Worker.CurrentAction() == acNone))
          continue;
        TMailThreadRow Child;
        Child.idThread = WorkerKey(Worker);
        Child.idAccount = Thread->FidAccount;
        Child.Progress = Worker.GetProgress();
        Child.Error = !WorkerError.isEmpty();
        // A worker that is also a TMailThread gives its own task and status; for another kind the
        // error text serves as status.
        if (auto* AsThread = dynamic_cast<TMailThread*>(&Worker))
        {
          Child.Task = AsThread->GetTask();
          Child.Status = AsThread->GetStatus();
        }
        else
          Child.Status = WorkerError;
        Child.Image = ImageOf(Child.Error, Worker.IsRun(), Worker.IsCancelling(), mtmIMAP, Child.Progress);
        Row.Workers.push_back(std::move(Child));
      }
    }
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

void TMailThreadsModel::Update(std::vector<TMailThreadRow> Rows)
{
  Merge(FRows, Rows, QModelIndex());
}

void TMailThreadsModel::Merge(std::vector<TMailThreadRow>& List, std::vector<TMailThreadRow>& New,
                              const QModelIndex& Parent)
{
  // Going from the end, an erased row does not shift those still to be checked. Kept {3, 5}
  // against new {5, 8}: 3 goes, 5 is updated as row 0, 8 is appended as row 1.
  for (int I = int(List.size()); I-- > 0;)
  {
    const int32_t ID = List[size_t(I)].idThread;
    if (std::none_of(New.begin(), New.end(), [ID](const TMailThreadRow& Row) { return Row.idThread == ID; }))
    {
      beginRemoveRows(Parent, I, I);
      List.erase(List.begin() + I);
      endRemoveRows();
    }
  }
  for (TMailThreadRow& Row : New)
  {
    auto Found = std::find_if(List.begin(), List.end(),
                              [&Row](const TMailThreadRow& Kept) { return Kept.idThread == Row.idThread; });
    if (Found == List.end())
    {
      // New rows go to the end whatever their place in New, and a new manager brings its workers
      // along in the same insertion.
      const int At = int(List.size());
      beginInsertRows(Parent, At, At);
      List.push_back(std::move(Row));
      endInsertRows();
      continue;
    }
    const int At = int(Found - List.begin());
    // The kept workers go back into the row before it is overwritten, and the new ones wait for
    // the nested Merge. Assigned directly, the worker list would change without insert or remove
    // signals and leave the views with stale indexes.
    std::vector<TMailThreadRow> Workers = std::move(Row.Workers);
    Row.Workers = std::move(Found->Workers);
    *Found = std::move(Row);
    emit dataChanged(index(At, 0, Parent), index(At, ColumnCount - 1, Parent));
    Merge(Found->Workers, Workers, index(At, 0, Parent));
  }
}

const TMailThreadRow* TMailThreadsModel::Row(const QModelIndex& Index) const
{
  if (!Index.isValid())
    return nullptr;
  if (!Index.internalId())
    return Index.row() < int(FRows.size()) ? &FRows[size_t(Index.row())] : nullptr;
  const int Parent = ManagerRow(Index.internalId());
  if (Parent < 0 || Index.row() >= int(FRows[size_t(Parent)].Workers.size()))
    return nullptr;
  return &FRows[size_t(Parent)].Workers[size_t(Index.row())];
}

int TMailThreadsModel::ManagerRow(quintptr Key) const
{
  for (size_t I = 0; I < FRows.size(); ++I)
    if (quintptr(FRows[I].idThread) + 1 == Key)
      return int(I);
  return -1;
}

QModelIndex TMailThreadsModel::IndexOf(int32_t idThread) const
{
  // Top level only: a worker's key gives an invalid index.
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].idThread == idThread)
      return index(int(I), 0);
  return {};
}

QModelIndex TMailThreadsModel::index(int Row, int Column, const QModelIndex& Parent) const
{
  // rowCount is 0 for a worker or a row past the end as parent, so this test also keeps the FRows
  // lookup below in range.
  if (Row < 0 || Column < 0 || Column >= ColumnCount || Row >= rowCount(Parent))
    return {};
  // A worker's index carries its manager's thread id + 1, which stays when rows above go; a
  // thread's carries 0.
  return createIndex(Row, Column, Parent.isValid() ? quintptr(FRows[size_t(Parent.row())].idThread) + 1 : 0);
}

QModelIndex TMailThreadsModel::parent(const QModelIndex& Child) const
{
  if (!Child.isValid() || !Child.internalId())
    return {};
  const int Row = ManagerRow(Child.internalId());
  return Row < 0 ? QModelIndex() : createIndex(Row, 0, quintptr(0));
}

int TMailThreadsModel::rowCount(const QModelIndex& Parent) const
{
  if (!Parent.isValid())
    return int(FRows.size());
  if (Parent.internalId() || Parent.column() != 0)
    return 0;
  const TMailThreadRow* Row = this->Row(Parent);
  return Row ? int(Row->Workers.size()) : 0;
}

QVariant TMailThreadsModel::data(const QModelIndex& Index, int Role) const
{
  const TMailThreadRow* Row = this->Row(Index);
  if (!Row)
    return {};
  switch (Role)
  {
  // The progress column has no text; its value goes out through ProgressRole, which, like the
  // other two roles, ignores the column.
  case Qt::DisplayRole:
    switch (Index.column())
    {
    case colAccount: return Row->Account;
    case colTask: return Row->Task;
    case colStatus: return Row->Status;
    default: return {};
    }
  case ProgressRole: return Row->Progress;
  case ImageRole: return Row->Image;
  case ErrorRole: return Row->Error;
  default: return {};
  }
}

QVariant TMailThreadsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section < Headers.size())
    return Headers[Section];
  return {};
}
