#include "platform/firebird/FbClient.h"

#include <ibase.h>

#include "platform/desktop/PrivateFolder.h"
#include "platform/firebird/FbLockFolder.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace Fb
{
namespace
{
void PrepareEnvironment()
{
  // The embedded engine shares lock files between the processes that open a database; a
  // private folder keeps other users' processes out of ours.
  if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
  {
    const QString name = QStringLiteral("zelkvault-firebird");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString inRuntime = runtime + '/' + name + '-' + QString::number(getuid());
    // Under the shared temporary folder a folder of that name that someone else made is not used.
    QString folder = !runtime.isEmpty() && MakePrivateFolder(inRuntime) ? inRuntime : PrivateFolderUnderTemp(name);
    if (folder.endsWith('/'))
      folder.chop(1);
    if (!folder.isEmpty())
    {
      qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
      // Processes that crashed or were killed left their files there; only this user's
      // processes use the folder.
      RemoveStaleLockFiles(folder);
    }
  }
  // File names and messages pass through the C library's multibyte conversion.
  std::setlocale(LC_ALL, "");
}

struct TThreadStatus
{
  TThreadStatus() : FStatus(Master()->getStatus()), FWrapper(FStatus) {}
  ~TThreadStatus() { FStatus->dispose(); }
  Firebird::IStatus* FStatus;
  Firebird::CheckStatusWrapper FWrapper;
};

std::mutex GCodecLock;
const QByteArray DefaultCodePage = "UTF-8";
QByteArray GAnsiCodePage = DefaultCodePage;
TCodePageRefusal GCodePageRefusal;
}

Firebird::IMaster* Master()
{
  static Firebird::IMaster* master = [] {
    PrepareEnvironment();
    return Firebird::fb_get_master_interface();
  }();
  return master;
}

void KeepConnectionsOnSignals()
{
  Master();
  ISC_STATUS_ARRAY status{};
  fb_shutdown_callback(
    status, [](const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; },
    fb_shut_confirmation, nullptr);
}

Firebird::IUtil* Util()
{
  static Firebird::IUtil* util = Master()->getUtilInterface();
  return util;
}

Firebird::IProvider* Provider()
{
  static Firebird::IProvider* provider = Master()->getDispatcher();
  return provider;
}

Firebird::CheckStatusWrapper* Status()
{
  thread_local TThreadStatus status;
  status.FWrapper.init();
  return &status.FWrapper;
}

void Check(Firebird::CheckStatusWrapper* status)
{
  if (status->getState() & Firebird::IStatus::STATE_ERRORS)
    throw EFbError::FromStatus(status);
}

TXpb::TXpb(unsigned kind)
{
  auto* status = Status();
  FBuilder = Util()->getXpbBuilder(status, kind, nullptr, 0);
  Check(status);
}

TXpb::~TXpb()
{
  FBuilder->dispose();
}

QByteArray TXpb::Buffer() const
{
  auto* status = Status();
  const unsigned length = FBuilder->getBufferLength(status);
  const unsigned char* buffer = FBuilder->getBuffer(status);
  Check(status);
  return QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(length));
}

void SetAnsiCodePage(const QByteArray& name)
{
  std::lock_guard lock(GCodecLock);
  GAnsiCodePage = name.isEmpty() ? DefaultCodePage : name;
}

QByteArray AnsiCodePage()
{
  std::lock_guard lock(GCodecLock);
  return GAnsiCodePage;
}

void SetCodePageRefusal(TCodePageRefusal refusal)
{
  std::lock_guard lock(GCodecLock);
  GCodePageRefusal = std::move(refusal);
}

namespace
{
bool IsAscii(const QChar* data, qsizetype size)
{
  for (qsizetype i = 0; i < size; ++i)
    if (data[i].unicode() >= 0x80)
      return false;
  return true;
}

bool IsAscii(const char* data, qsizetype size)
{
  for (qsizetype i = 0; i < size; ++i)
    if (static_cast<unsigned char>(data[i]) >= 0x80)
      return false;
  return true;
}

bool HasLoneSurrogate(const QString& text)
{
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      ++i;
    else if (text[i].isSurrogate())
      return true;
  }
  return false;
}

bool IsUtf8(const QByteArray& page)
{
  return page.compare("UTF-8", Qt::CaseInsensitive) == 0 || page.compare("UTF8", Qt::CaseInsensitive) == 0;
}
}

bool EncodeCodePage(const QByteArray& page, const QString& text, QByteArray& bytes)
{
  // Every code page the setting offers keeps ASCII as it is; skipping the converter there
  // keeps binding plain texts cheap.
  if (IsAscii(text.constData(), text.size()))
  {
    bytes = text.toLatin1();
    return true;
  }
  if (IsUtf8(page))
  {
    bytes = text.toUtf8();
    return !HasLoneSurrogate(text);
  }
  QStringEncoder encoder(page.constData());
  QStringDecoder decoder(page.constData());
  if (!encoder.isValid() || !decoder.isValid())
    return false;
  bytes = encoder.encode(text);
  // A character the page lacks is an error, or is mapped to a look-alike: only the way back
  // proves that the bytes hold the text.
  return !encoder.hasError() && QString(decoder.decode(bytes)) == text;
}

bool AnsiCanHold(const QString& text)
{
  QByteArray bytes;
  return EncodeCodePage(AnsiCodePage(), text, bytes);
}

QByteArray ToAnsi(const QString& text)
{
  const QByteArray page = AnsiCodePage();
  QByteArray bytes;
  if (EncodeCodePage(page, text, bytes))
    return bytes;
  // The refusal names the characters the page lacks, not the text, which may be anything.
  QString lacking;
  for (qsizetype i = 0; i < text.size() && lacking.size() < 20;)
  {
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const QString character = text.mid(i, n);
    QByteArray unused;
    if (!lacking.contains(character) && !EncodeCodePage(page, character, unused))
      lacking += character;
    i += n;
  }
  TCodePageRefusal refusal;
  {
    std::lock_guard lock(GCodecLock);
    refusal = GCodePageRefusal;
  }
  throw EFbError(refusal ? refusal(page, lacking)
                         : QStringLiteral("The code page %1 has no \"%2\".").arg(QString::fromLatin1(page), lacking));
}

QString FromAnsi(const QByteArray& bytes)
{
  if (IsAscii(bytes.constData(), bytes.size()))
    return QString::fromLatin1(bytes);
  const QByteArray page = AnsiCodePage();
  if (IsUtf8(page))
  {
    // Bytes that are not UTF-8 were written where the page was windows-1252 (a vault shared
    // with a Windows installation): read that way, each keeps its character instead of
    // turning into a replacement mark that the next store would write back.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
      return text;
    QStringDecoder windows("windows-1252");
    return windows.decode(bytes);
  }
  QStringDecoder decoder(page.constData());
  if (!decoder.isValid())
    return QString::fromLatin1(bytes);
  return decoder.decode(bytes);
}
}
