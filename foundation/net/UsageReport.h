#pragma once

#include <QString>

#include "foundation/net/ProxySettings.h"

// Opt-in usage statistics: which features are used, sent as small JSON records to the endpoint
// the settings name ([Options] StatisticsEndpoint, empty by default) only while the user has
// [Options] StoreStatistics on (off by default). The records name the installation by a random
// id kept in the settings (InstallID), and nothing else of the user or the vault.

// The proxy the reports go through; nothing sets it yet, so they connect directly.
inline TProxySettings UsageReportProxy;

// Reports one use of a feature: at most once a day for each name and value. The first report
// of a run is preceded by an "init" record. Each is posted by a TUsageReportThread of its own
// (1 s time-outs, the answer ignored). True when a report was started.
bool ReportUsage(const QString& Name, const QString& Value = QString(), const QString& Text = QString());

// Waits for the reports still being sent (at exit, and for tests), and forgets what was
// reported today when ForgetReported is set.
void WaitForUsageReports(bool ForgetReported = false);

// The records: the JSON objects "init" and "event" as posted, keys in a fixed order, every
// character outside ASCII written as \u escapes.
QByteArray UsageInitRecord(const QString& ID);
QByteArray UsageEventRecord(const QString& ID, const QString& Version, const QString& Name, const QString& Value,
                            const QString& Text);
