/*
 * Keeps a picture for each mail sender, paints it or a coloured disc with initials, and fetches
 * missing or old pictures in the background. Painting drives the fetching: DrawIcon asks the list
 * to start a fetch, a worker thread downloads the bytes, and a queued call brings them back to the
 * list's thread, where FetchDone decodes, stores and announces the picture. Workers and the list's
 * thread share the job queue, the results and the pending ids under one mutex. The workers have to
 * be stopped before the list stores its entries and goes.
 */
#include "model/mail/MailIcon.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Shell.h"
#include "foundation/net/FavIcon.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailRecord.h"
#include "platform/http/HttpDownload.h"

namespace
{
constexpr int MaxFetches = 10;
constexpr double RefreshDays = 3;

// Words at blanks and control characters; a word in double quotes may hold blanks.
QStringList Words(const QString& Text)
{
  // Quote marks are dropped: "Anna Maria" in quotes followed by Berg gives two words, Anna Maria
  // and Berg. An unclosed quote makes the rest one word. No empty word gets into the result.
  QStringList Result;
  QString Word;
  bool Quoted = false;
  for (const QChar C : Text)
  {
    if (C == u'"')
      Quoted = !Quoted;
    else if (!Quoted && (C == u' ' || C.unicode() < 32))
    {
      if (!Word.trimmed().isEmpty())
        Result << Word;
      Word.clear();
    }
    else
      Word += C;
  }
  if (!Word.trimmed().isEmpty())
    Result << Word;
  return Result;
}

int32_t RandomColor()
{
  // Each part is 25 to 224, which keeps the disc away from pure black and white. Parts 25, 100 and
  // 224 give 25 * 65536 + 100 * 256 + 224 = 1664224.
  const auto Component = [] { return 25 + int32_t(QRandomGenerator::global()->bounded(200)); };
  const int32_t First = Component();
  const int32_t Second = Component();
  return First * 65536 + Second * 256 + Component();
}

QByteArray EncodePNG(const QImage& Image)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Buffer.data();
}
}

// The fetches of one list: a queue, at most ten workers, and the ids queued or running. It
// outlives nothing of the list: the list stops and joins the workers before it goes. It lives on
// the list's thread, and the pictures fetched are handed to the list there.
class TMailIconFetches : public QObject
{
  Q_OBJECT

public:
  struct TJob
  {
    int32_t idMailIcon;
    QString EMail;
    QString Source;
  };

  explicit TMailIconFetches(TMailIconList& List) : FList(List) {}
  ~TMailIconFetches() { Shutdown(); }

  void Add(TJob Job)
  {
    std::lock_guard Lock(FMutex);
    // The insert fails for an id already queued or running, so an entry painted many times during
    // its fetch has one job.
    if (FStop || !FPending.insert(Job.idMailIcon).second)
      return;
    FJobs.push_back(std::move(Job));
    if (FIdle == 0 && int(FWorkers.size()) < MaxFetches)
      FWorkers.emplace_back([this] { Run(); });
    FWake.notify_one();
  }
  bool Pending(int32_t idMailIcon) const
  {
    std::lock_guard Lock(FMutex);
    return FPending.count(idMailIcon) > 0;
  }
  int Count() const
  {
    std::lock_guard Lock(FMutex);
    return int(FPending.size());
  }
  // Asks every fetch to end and waits for the workers.
  void Shutdown()
  {
    {
      std::lock_guard Lock(FMutex);
      // Set under the lock so that a worker about to sleep cannot miss it. The running fetches see
      // the same flag through their Cancel pointer.
      FStop = true;
      FJobs.clear();
    }
    FWake.notify_all();
    // Joined without the lock, which the workers need to finish. FWorkers no longer grows, because
    // Add returns once FStop is set.
    for (std::thread& Worker : FWorkers)
      if (Worker.joinable())
        Worker.join();
    FWorkers.clear();
  }
  // The list's thread: the pictures fetched since the last call go to the list. Entries are
  // looked up there again: one may be gone by then.
  Q_INVOKABLE void DeliverFetched()
  {
    // The results are taken out first so that FetchDone runs without the lock. Its callback may
    // paint, which asks Pending for this same mutex and would deadlock. One call may deliver
    // several pictures; a later one then finds nothing.
    std::deque<TFetched> Fetched;
    {
      std::lock_guard Lock(FMutex);
      Fetched.swap(FFetched);
    }
    for (const TFetched& Picture : Fetched)
      FList.FetchDone(Picture.idMailIcon, Picture.Bytes);
  }

private:
  struct TFetched
  {
    int32_t idMailIcon;
    QByteArray Bytes;
  };

  void Run()
  {
    std::unique_lock Lock(FMutex);
    for (;;)
    {
      ++FIdle;
      FWake.wait(Lock, [this] { return FStop.load() || !FJobs.empty(); });
      --FIdle;
      if (FStop)
        return;
      TJob Job = std::move(FJobs.front());
      FJobs.pop_front();
      const TMailIconSettings Settings = FList.GetSettings();
      Lock.unlock();
      // Runs without the lock, so other workers and the list's thread go on during a slow
      // download.
      const QByteArray Bytes = FetchSenderPicture(Job.EMail, Job.Source, Settings, &FStop);
      Lock.lock();
      // The id can be queued again from here on, even before its picture is delivered; the
      // LastChanged set by StartFetch keeps a repaint from doing so at once.
      FPending.erase(Job.idMailIcon);
      if (FStop)
        return;
      // The picture crosses threads under this lock and the queued call carries nothing: a
      // thread sanitizer follows the lock, but not Qt's event queue, which it cannot see into.
      FFetched.push_back({Job.idMailIcon, Bytes});
      QMetaObject::invokeMethod(this, "DeliverFetched", Qt::QueuedConnection);
    }
  }

  TMailIconList& FList;
  // Guards FJobs, FFetched, FPending and FIdle. FStop is atomic because a running fetch reads it
  // without the lock.
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TJob> FJobs;
  std::deque<TFetched> FFetched;
  std::set<int32_t> FPending;
  std::vector<std::thread> FWorkers;
  std::atomic<bool> FStop{false};
  int FIdle = 0;
};

TMailIcon::TMailIcon(TMailIconList* List) : Color(RandomColor()), FList(List), FidMailIcon(CreateID(1)) {}

void TMailIcon::SetIcon(const QImage& Icon)
{
  FIcon = Icon;
  Modified = true;
}

QString TMailIcon::Initials() const
{
  // The first word gives its first letter or digit wherever it stands; a later word counts if it
  // begins with one. "anna (home) berg" gives AB, as "(home)" is passed over. The result may be
  // empty or a single character.
  const QStringList List = Words(Source);
  QString Result;
  if (List.isEmpty())
    return Result;
  for (const QChar C : List.first())
    if (C.isLetterOrNumber())
    {
      Result += C.toUpper();
      break;
    }
  for (qsizetype I = 1; I < List.size(); ++I)
    if (List[I][0].isLetterOrNumber())
    {
      Result += List[I][0].toUpper();
      break;
    }
  return Result;
}

void TMailIcon::DrawIcon(QPainter& Painter, const QRect& Rect, bool NoImage)
{
  Painter.save();
  Painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  if (NoImage || FIcon.isNull())
  {
    const QColor Disc((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Disc);
    Painter.drawEllipse(Rect);
    // Read the other way round, as the stored colour value was meant for the text's contrast.
    const double Brightness =
      (0.299 * (Color & 0xFF) + 0.587 * ((Color >> 8) & 0xFF) + 0.114 * ((Color >> 16) & 0xFF)) / 255;
    QFont Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPixelSize(std::max(1, int(std::lround(Rect.height() * 22.0 / 32))));
    Painter.setFont(Font);
    // Colour 1664224 has the bytes 25, 100 and 224, so Brightness is (0.299 * 224 + 0.587 * 100 +
    // 0.114 * 25) / 255, about 0.50, and the text is white.
    Painter.setPen(Brightness < 0.6 ? Qt::white : Qt::black);
    Painter.drawText(Rect.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, Initials());
  }
  else
  {
    const QImage Picture = FIcon.convertToFormat(QImage::Format_ARGB32);
    const int Right = Picture.width() - 1;
    const int Bottom = Picture.height() - 1;
    // Four opaque corners mean a picture that fills its square, which is cut to a circle to match
    // the disc. One with a see-through corner has its own shape and is drawn whole.
    const bool Opaque = qAlpha(Picture.pixel(0, 0)) == 255 && qAlpha(Picture.pixel(Right, 0)) == 255 &&
                        qAlpha(Picture.pixel(0, Bottom)) == 255 && qAlpha(Picture.pixel(Right, Bottom)) == 255;
    if (Opaque)
    {
      QPainterPath Circle;
      Circle.addEllipse(QRectF(Rect));
      Painter.setClipPath(Circle);
    }
    Painter.drawImage(Rect, Picture);
  }
  Painter.restore();
  if (NoImage || WorkOffline || !FList->GetSettings().FetchEnabled || FList->IsFetching(*this))
    return;
  // LastChanged also holds the start of the last attempt, so a sender without a picture is asked
  // for again after three days and not at each repaint. An old picture stays visible meanwhile.
  if (LastChanged.IsNone() || Clock::Now().Value() - LastChanged.Value() > RefreshDays)
    FList->StartFetch(*this);
}

// The field numbers follow the column order of the select in LoadAll; change both together. A
// picture that is null or cannot be decoded leaves FIcon null, and the disc is drawn.
void TMailIcon::LoadFromSQL(TFbSQL& Row)
{
  FidMailIcon = Row.Fields(0).AsInteger();
  LastChanged = AsDateTime(Row.Fields(1));
  FIcon = Row.Fields(2).IsNull() ? QImage() : DecodeSenderPicture(Row.Fields(2).AsBytes(), FList->GetSettings());
  EMail = Row.Fields(3).AsString();
  Source = Row.Fields(4).AsUTF8String();
  Color = Row.Fields(5).AsInteger();
  Modified = false;
  FStored = true;
}

void TMailIcon::Store(bool InTransaction)
{
  if (!Modified)
    return;
  TDB& DB = FList->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  // Both statements number their parameters alike, so one function fills either. It reads
  // FidMailIcon when it runs and so picks up an id drawn anew by the last argument.
  MailRecord::Write(
    DB, FStored,
    QStringLiteral("update MailIconView set LastChanged=:P0,Icon=:P1,EMail=:P2,Source=:P3,Color=:P4 where "
                   "idMailIcon=:P5"),
    QStringLiteral(
      "insert into MailIconView (LastChanged,Icon,EMail,Source,Color,idMailIcon) values(:P0,:P1,:P2,:P3,:P4,:P5)"),
    [this](TSQL& SQL) {
      SetAsDateTime(SQL.Params(0), LastChanged);
      if (FIcon.isNull() || FIcon.width() == 0 || FIcon.height() == 0)
        SQL.Params(1).Clear();
      else
        SQL.Params(1).SetAsBytes(EncodePNG(FIcon));
      SQL.Params(2).SetAsString(EMail);
      SQL.Params(3).SetAsUTF8String(Source);
      SQL.Params(4).SetAsInteger(Color);
      SQL.Params(5).SetAsInteger(FidMailIcon);
      SQL.ExecQuery();
    },
    [this] { FidMailIcon = CreateID(1); });
  Transaction.Commit();
  // Cleared after the commit, so an entry whose writing throws stays marked for the next Store.
  Modified = false;
}

TMailIconList::TMailIconList(TDB& DB, TMailIconSettings Settings)
  : FDB(DB), FSettings(std::move(Settings)), FFetches(std::make_unique<TMailIconFetches>(*this))
{
  LoadAll();
}

TMailIconList::~TMailIconList()
{
  // Workers use the list through a reference, so they end before anything else here. Pictures not
  // yet delivered are dropped.
  FFetches->Shutdown();
  try
  {
    Store(false);
  }
  catch (const std::exception&)
  {
    // The vault may be gone already; the pictures are fetched again.
  }
}

TMailIcon* TMailIconList::AddNew()
{
  return Append(std::make_unique<TMailIcon>(this));
}

int TMailIconList::IndexOfIcon(const QString& EMail) const
{
  return LastIndexOf([&](const TMailIcon& Icon) { return Icon.EMail == EMail; });
}

TMailIcon* TMailIconList::FindIcon(const QString& EMail, const QString& Name)
{
  // Entries are keyed by the lower-case address, and IndexOfIcon compares exactly. Without this,
  // another spelling of the address would add a second entry.
  const QString Address = EMail.toLower();
  const int Index = IndexOfIcon(Address);
  TMailIcon* Icon = Index >= 0 ? Get(Index) : AddNew();
  Icon->EMail = Address;
  const QStringList List = Words(Name.trimmed().isEmpty() ? EMail : Name);
  Icon->Source = List.isEmpty() ? Address : List.join(u' ').toLower();
  return Icon;
}

void TMailIconList::LoadAll()
{
  Clear();
  MailRecord::ForEachRow(FDB.PrepareReadSQL(QStringLiteral(
                           "select idMailIcon,LastChanged,Icon,EMail,Source,Color from MailIconView order by EMail")),
                         [this](TSQL& Row) { Append(std::make_unique<TMailIcon>(this))->LoadFromSQL(Row); });
}

void TMailIconList::Store(bool InTransaction)
{
  StoreAll(FDB, InTransaction);
}

void TMailIconList::StartFetch(TMailIcon& Icon)
{
  Icon.LastChanged = Clock::Now();
  // Has the start time stored even when the fetch brings nothing, so the three days also hold
  // after a restart.
  Icon.Modified = true;
  FFetches->Add({Icon.GetidMailIcon(), Icon.EMail, Icon.Source});
}

bool TMailIconList::IsFetching(const TMailIcon& Icon) const
{
  return FFetches->Pending(Icon.GetidMailIcon());
}

int TMailIconList::PendingFetches() const
{
  return FFetches->Count();
}

void TMailIconList::FetchDone(int32_t idMailIcon, const QByteArray& Bytes)
{
  // Empty bytes mean that no picture was found; the entry keeps the one it has.
  if (Bytes.isEmpty())
    return;
  const int Index = LastIndexOf([&](const TMailIcon& Icon) { return Icon.GetidMailIcon() == idMailIcon; });
  if (Index < 0)
    return;
  const QImage Image = DecodeSenderPicture(Bytes, FSettings);
  if (Image.isNull())
    return;
  TMailIcon& Icon = *Get(Index);
  Icon.SetIcon(Image);
  Icon.LastChanged = Clock::Now();
  Icon.Store(false);
  if (OnIconLoaded)
    OnIconLoaded(Icon);
}

// The words count anywhere in the address, the domain included. Otherwise the part before the @
// has to occur in the domain, as "shop" does in "mail.shop.example". An empty part would occur in
// every domain, hence the test for At <= 0.
bool MailIsCorporate(const QString& EMail)
{
  const QString Address = EMail.toLower();
  for (const char* Word : {"no-reply", "noreply", "support", "sales", "service"})
    if (Address.contains(QLatin1String(Word)))
      return true;
  for (const char* Start : {"email@", "e-mail@", "info@", "hello@", "report@"})
    if (Address.startsWith(QLatin1String(Start)))
      return true;
  const qsizetype At = Address.indexOf(u'@');
  if (At <= 0)
    return false;
  return Address.mid(At + 1).contains(Address.left(At));
}

// True when both texts share four characters in a row: "anna berg" and "bergmann.example" share
// "berg". Texts under five characters have to be equal. Case counts, so callers pass lower case.
bool Similar4(const QString& A, const QString& B)
{
  if (A == B)
    return true;
  if (A.size() < 5 || B.size() < 5)
    return false;
  for (qsizetype I = 0; I + 4 <= A.size(); ++I)
    if (B.contains(QStringView(A).mid(I, 4)))
      return true;
  return false;
}

QByteArray FetchSenderPicture(const QString& EMail, const QString& Source, const TMailIconSettings& Settings,
                              const std::atomic<bool>* Cancel)
{
  const QString Address = EMail.toLower();
  if (Address.startsWith(QLatin1String("info@")) && Source.contains(QLatin1String("via info")))
    return {};
  using Clock = std::chrono::steady_clock;
  // Clock is the steady clock in this function, so setting the system time does not move the
  // deadline. All requests share it: with 10000 ms in total and 7000 used, the next gets at most
  // 3000.
  const Clock::time_point Deadline = Clock::now() + std::chrono::milliseconds(Settings.TotalTimeoutMs);
  const auto Get = [&](const QString& URL, const THttpLimits& Asked) -> THttpResult {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
    if (WorkOffline || Left <= 0 || (Cancel && *Cancel))
      return {};
    THttpLimits Limits = Asked;
    Limits.TotalTimeoutMs = int(std::min<int64_t>(Limits.TotalTimeoutMs, Left));
    Limits.MaxBytes = std::min(Limits.MaxBytes, Settings.MaxPageBytes);
    Limits.Cancel = Cancel;
    return HttpGet(URL, Limits);
  };
  if (!MailIsCorporate(Address))
  {
    THttpLimits Limits;
    Limits.ConnectTimeoutMs = Limits.ReadTimeoutMs = 1000;
    Limits.MaxBytes = Settings.MaxIconBytes;
    // The hash is taken from the lower-case address, so spelling does not matter. The d=404 asks
    // the service for an error instead of a default picture, and the search goes on to the
    // domain's icon.
    const QByteArray Hash = QCryptographicHash::hash(Address.toUtf8(), QCryptographicHash::Sha256).toHex();
    const THttpResult Avatar =
      Get(Settings.AvatarURL + QStringLiteral("/avatar/") + QString::fromLatin1(Hash) + QStringLiteral(".png?d=404"),
          Limits);
    if (Avatar.Ok && !Avatar.Body.isEmpty())
      return Avatar.Body;
  }
  const qsizetype At = Address.indexOf(u'@');
  if (At < 0)
    return {};
  const QString Domain = Address.mid(At + 1);
  // The icon of a webmail domain would show the mail provider and not the sender.
  if (Domain.isEmpty() || Settings.WebmailDomains.contains(Domain))
    return {};
  // A personal address gets the domain's icon if the sender's name resembles the domain; a
  // corporate one needs no likeness.
  if (!MailIsCorporate(Address) && !Similar4(Source, Domain))
    return {};
  const QByteArray Icon = FetchFavIcon(Settings.SiteURL.arg(Domain), Get);
  // Get limits these downloads by MaxPageBytes, which may be larger, so the icon's own limit is
  // applied here.
  return Icon.size() > Settings.MaxIconBytes ? QByteArray() : Icon;
}

// Returns a null image for whatever it refuses. Stored pictures pass through here too, so lower
// limits also hide larger ones already in the vault.
QImage DecodeSenderPicture(const QByteArray& Bytes, const TMailIconSettings& Settings)
{
  if (Bytes.isEmpty() || Bytes.size() > Settings.MaxIconBytes)
    return {};
  QBuffer Buffer;
  Buffer.setData(Bytes);
  Buffer.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buffer);
  const QSize Size = Reader.size();
  // The size the header claims is checked before anything is decoded.
  if (!Size.isValid() || Size.width() <= 0 || Size.height() <= 0 || Size.width() > Settings.MaxIconSide ||
      Size.height() > Settings.MaxIconSide)
    return {};
  QImage Image = Reader.read();
  if (Image.isNull() || Image.width() == 0 || Image.height() == 0)
    return {};
  return Image;
}

#include "MailIcon.moc"
