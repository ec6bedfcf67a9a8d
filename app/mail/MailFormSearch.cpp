#include "app/mail/MailForm.h"

#include <QProgressBar>
#include <QStringList>

#include "controls/SearchEdit.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeModel.h"
#include "mail/MessageAddressLines.h"
#include "mail/MessageBodySearch.h"
#include "mail/threads/IMAPActions.h"
#include "mail/threads/PendingRequests.h"
#include "mail/ui/MailViewRoutines.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"

void TMailForm::StartBodySearch()
{
  StopBodySearch();
  const QString Text = FindCB->text().trimmed();
  if (Text.isEmpty() || FShownFolder == 0)
    return;
  const int32_t idFolder = FShownFolder;
  FBodySearch = std::make_unique<TBodySearchThread>(FDB, idFolder, Text);
  TBodySearchThread* Search = FBodySearch.get();
  SearchPB->setRange(0, 0);
  SearchPB->show();
  connect(Search, &TBodySearchThread::Progress, this, [this, Search](int Done, int Total) {
    if (FBodySearch.get() != Search)
      return;
    SearchPB->setRange(0, std::max(Total, 1));
    SearchPB->setValue(std::min(Done, std::max(Total, 1)));
  });
  connect(Search, &TBodySearchThread::Finished, this, [this, Search] {
    if (FBodySearch.get() != Search)
      return;
    AddBodyHits(Search->idFolder(), Search->Text(), Search->Found());
    StopBodySearch();
  });
  Search->start();

  // A synchronised folder is searched on the server too: it may hold bodies not taken in yet
  // for messages the vault knows by their headers.
  TMailFolder* Folder = ViewAccounts().FindFolder(idFolder);
  const QByteArray Criteria = IMAPTextCriteria(Text);
  if (Folder && !Criteria.isEmpty())
  {
    const QString Request = TPendingRequests::Add(this, std::function<void(QString)>([this, idFolder, Text](QString IDs) {
      std::vector<int64_t> Found;
      for (const QString& ID : IDs.split(u',', Qt::SkipEmptyParts))
        Found.push_back(ID.toLongLong());
      AddBodyHits(idFolder, Text, Found);
    }));
    IMAPSearch(Folder->GetAccount(), idFolder, QString::fromLatin1(Criteria), Request);
  }
}

void TMailForm::StopBodySearch()
{
  if (!FBodySearch)
    return;
  // The thread's queued signals find no search of theirs any longer.
  std::unique_ptr<TBodySearchThread> Search = std::move(FBodySearch);
  Search->disconnect(this);
  Search.reset();
  SearchPB->hide();
}

void TMailForm::AddBodyHits(int32_t idFolder, const QString& Text, const std::vector<int64_t>& IDs)
{
  // An answer for a folder or a text the user has left behind.
  if (idFolder != FShownFolder || Text != FindCB->text().trimmed() || IDs.empty())
    return;
  const size_t Before = FBodyHits.size();
  FBodyHits.insert(IDs.begin(), IDs.end());
  if (FBodyHits.size() == Before)
    return;
  const int64_t Focused = GetSelected(*this) ? GetSelected(*this)->GetidItem() : 0;
  const bool ListHadFocus = MessagesVT->hasFocus();
  FillMessages();
  if (TTreeNode* Node = Focused ? MessagesVT->Model().FindNode(Focused) : nullptr)
  {
    MessagesVT->setCurrentIndex(MessagesVT->Model().IndexOf(Node));
    MessagesVT->selectionModel()->select(MessagesVT->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  if (ListHadFocus)
    MessagesVT->setFocus();
}

void TMailForm::StartAddressRead()
{
  FAddressRead.reset();
  FFindTexts.clear();
  FAddressLines.clear();
  if (FShownFolder == 0)
    return;
  FAddressRead = std::make_unique<TAddressLinesThread>(FDB, FShownFolder);
  // Taken as soon as it ends, and the find texts built while the window waits for the user; a
  // thread that replaced it meanwhile is left to its own end.
  const uint64_t Generation = ++FAddressReads;
  connect(FAddressRead.get(), &TFolderReadThread::Finished, this, [this, Generation] {
    if (Generation != FAddressReads || !FAddressRead)
      return;
    TakeAddressLines();
    if (!FLoadingMessages && !SortedMessages().empty())
      FindText(0);
  });
  FAddressRead->start();
}

void TMailForm::TakeAddressLines()
{
  if (!FAddressRead)
    return;
  FAddressRead->wait();
  FFindTexts.clear();
  FAddressLines = FAddressRead->TakeLines();
  FAddressRead.reset();
}
