#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/http/HttpDownload.h"

// Site pages and icons come from anywhere; neither is read past these sizes.
constexpr int64_t MaxFavIconPageBytes = 2 * 1024 * 1024;
constexpr int64_t MaxFavIconBytes = 1024 * 1024;
// Connect and read time-outs of every request, and the longest a whole request may take.
constexpr int FavIconTimeoutMs = 5000;
constexpr int FavIconTotalTimeoutMs = 20000;

// The icon a web site shows for the page (beside password entries and in link lists), as the
// server sent it; empty when none could be found. The page's head is searched for an icon
// link (PNG links first, then ICO links, then any); without one, or when it fails, the host's
// "/favicon.ico" is asked for. Every address is asked with "http://" (redirects lead on to
// https). Never raises; blocks for at most the time-outs of its few requests, so callers run it
// on a worker thread.
QByteArray FetchFavIcon(const QString& PageURL);

// The same with the requests made by Get (tests watch and answer them).
using TFavIconGet = std::function<THttpResult(const QString& URL, const THttpLimits& Limits)>;
QByteArray FetchFavIcon(const QString& PageURL, const TFavIconGet& Get);

// The icon link of a page, cleaned: absolute ("http…"), or root-relative ("/…"); empty when the
// page's head has none.
QString FindFavIconLink(const QString& Page);
