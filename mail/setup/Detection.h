#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "mail/setup/MailServers.h"
#include "mail/setup/ProviderDetection.h"

// What the detection of an address's provider asks of the world, one call per step, so that
// tests script it: the MX detection (raises when no name server answered), a download by URL or
// autodiscover path (empty when it failed), a probe.
struct TDetectionSteps
{
  std::function<TCheckResultType(const QString& Address, QString& MXHost)> CheckMX;
  std::function<QByteArray(const QString& Path)> DownloadAutodiscover;
  std::function<QByteArray(const QString& Url)> Download;
  std::function<bool(TMailServerType Kind, const QString& Host, int Port, int SSL)> Probe;
  // Cancel pressed on the status window.
  std::function<bool()> Cancelled;
  // The settings' hosts: the autoconfiguration database ("https://host") and the mail host
  // an Office 365 autodiscover answer names; empty leaves that source out.
  QString ISPDB, Office365MailHost;

  // The program's: the machine's name servers and the public resolver of the settings, HTTPS
  // downloads of at most 1 MB with one-second time-outs, the server probes of ServerChecks.h.
  static TDetectionSteps Real();
};

struct TDetectionResult
{
  TCheckResultType Kind = crtNone;
  QString Domain;
  TMailServers Servers;
};

// The whole detection: MX records, then Office 365 autodiscover, then the autoconfiguration
// database and the domain's own files, then probing the usual host names. Any step stops once
// 60 seconds of the clock (Clock.h) passed since the start, or Cancel was pressed.
TDetectionResult DetectProvider(const QString& Address, const TDetectionSteps& Steps);

// Runs DetectProvider on a thread of its own and reports on the main thread, unless Context (the
// wizard) went first: a cancelled or closed wizard never gets a late result.
class QObject;
void StartDetection(const QString& Address, const TDetectionSteps& Steps, QObject* Context,
                    std::function<void(const TDetectionResult&)> Done);

// The longest a detection goes on, in milliseconds.
constexpr qint64 DetectionBudgetMs = 60000;
