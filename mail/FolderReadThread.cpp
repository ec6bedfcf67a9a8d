#include "mail/FolderReadThread.h"

#include <QDeadlineTimer>

#include "foundation/db/DB.h"

TFolderReadThread::TFolderReadThread(TDB& DB, int32_t idFolder) : FDB(DB), FidFolder(idFolder)
{
}

TFolderReadThread::~TFolderReadThread()
{
  StopAndWait();
}

void TFolderReadThread::Stop()
{
  FStop = true;
  const std::lock_guard Lock(FLock);
  if (FReadDB)
    FReadDB->DB().CancelOperation();
}

void TFolderReadThread::StopAndWait()
{
  Stop();
  // A statement that began just after a cancel found nothing to cancel: ask again while waiting.
  while (!wait(QDeadlineTimer(20)))
    Stop();
}

void TFolderReadThread::run()
{
  std::unique_ptr<TDB> DB;
  try
  {
    DB = Data::CreateDB(FDB);
    {
      const std::lock_guard Lock(FLock);
      FReadDB = DB.get();
    }
    Read(*DB);
  }
  catch (...)
  {
    // A cancelled statement ends here too: the read reports what it had so far.
  }
  {
    const std::lock_guard Lock(FLock);
    FReadDB = nullptr;
  }
  DB.reset();
  emit Finished();
}
