/*
 * Keeps accepted server certificates as text lines in one parameter and builds the connection
 * settings that use them. Settings copies the fingerprints stored for the server into its result
 * and, for an interactive caller, adds a callback that asks the user and then stores a yes.
 * Reading and storing build their lines from the same key, so a change to its form would orphan
 * the lines already stored.
 */
#include "MailTrust.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "mail/NamedLog.h"
#include "model/items/ParamStore.h"

namespace
{
const QString ParamName = QStringLiteral("MailTrustedCerts");
constexpr int TextTrustQuestion = /*lang*/ 16901;

QString Key(const QString& Host, uint16_t Port)
{
  // The closing = ends the port: " MX " at port 99 gives "mx:99=", which is no prefix of
  // "mx:993=AB".
  return Host.trimmed().toLower() + u':' + QString::number(Port) + u'=';
}
}

namespace MailTrust
{
QStringList StoredLines(TDB& DB)
{
  // Empty parts are skipped so that an empty parameter gives no lines rather than one empty line.
  return LoadParam(DB, ParamName).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QStringList TrustedFingerprints(const QStringList& Lines, const QString& Host, uint16_t Port)
{
  const QString Prefix = Key(Host, Port);
  QStringList Result;
  for (const QString& Line : Lines)
    if (Line.startsWith(Prefix))
      Result << Line.mid(Prefix.size());
  return Result;
}

QString TrustLine(const QString& Host, uint16_t Port, const QString& Fingerprint)
{
  return Key(Host, Port) + Fingerprint;
}

QStringList TrustedFingerprints(TDB& DB, const QString& Host, uint16_t Port)
{
  return TrustedFingerprints(StoredLines(DB), Host, Port);
}

bool AskTrust(const QString& Host, uint16_t Port, const QString& Fingerprint, const QString& Reason,
              TSynchronize Synchronize)
{
  if (!Synchronize)
    Synchronize = [](const std::function<void()>& Call) { return MainThreadCall::Synchronize(Call); };
  // Stays false when the call never runs, so a cancelled thread counts as a refusal. The lambda
  // writes to this local, so Synchronize must not return before the call is over.
  bool Accepted = false;
  Synchronize([&] {
    const QString Text =
      FormatText(GetLangStr(TextTrustQuestion), {Host + u':' + QString::number(Port), Reason, Fingerprint});
    Accepted = PromptMessageBox(Text, GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING) == IDYES;
  });
  return Accepted;
}

void Trust(TDB& DB, const QString& Host, uint16_t Port, const QString& Fingerprint)
{
  QStringList Lines = StoredLines(DB);
  const QString Line = TrustLine(Host, Port, Fingerprint);
  // A second yes for the same certificate leaves the parameter unwritten.
  if (Lines.contains(Line))
    return;
  Lines << Line;
  StoreParam(DB, ParamName, Lines.join(QStringLiteral("\r\n")));
}

TMailSocketSettings Settings(TDB& DB, const QString& Host, uint16_t Port, int SSL, int TimeoutSeconds, bool Interactive,
                             TSynchronize Synchronize)
{
  TMailSocketSettings Result;
  Result.Host = Host.trimmed();
  Result.Port = Port;
  Result.TLS = SSL >= 2 ? mtlsImplicit : SSL == 1 ? mtlsExplicit : mtlsNone;
  Result.TimeoutSeconds = TimeoutSeconds;
  Result.Proxy = Params::Proxy;
  Result.TrustedFingerprints = TrustedFingerprints(DB, Host, Port);
  // The traffic goes to the mail log, credentials masked by the connection.
  Result.OnLog = [](const QString& Line) { MailLogAdd(0, Line); };
  if (!Interactive)
    return Result;
  // DB is held by reference, so it must outlive the settings.
  Result.OnUntrusted = [&DB, Host, Port, Synchronize](const QString& Fingerprint, const QString& Reason) {
    const bool Accepted = AskTrust(Host, Port, Fingerprint, Reason, Synchronize);
    if (Accepted)
      Trust(DB, Host, Port, Fingerprint);
    return Accepted;
  };
  return Result;
}
}
