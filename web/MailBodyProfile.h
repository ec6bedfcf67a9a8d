#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

class QWebEngineProfile;

// The browser profile every message body is shown in: off the record (nothing is kept on
// disk), page scripts and plug-ins off, and one request interceptor that decides every load of
// every body page. A body is not given to the engine as a string (setHtml stops at 2 MB): the
// prepared document is offered here under an address of its own, "zelkmail:body/<n>", and
// served by a scheme handler; the interceptor then knows each request's page by the page's
// address and lets through only what that page may load:
// - its own document, its "cid:" pictures and inline "data:" pictures, always;
// - "http:" and "https:" only while the page's pictures are not blocked and the program does
//   not work offline, or the one address the user chose to show;
// - nothing else, whichever element, style sheet or font asks for it.

// Declares the document scheme to the engine, before any profile is made.
void RegisterMailBodyScheme();
// The profile (made on first use, owned by the application object).
QWebEngineProfile* MailBodyProfile();

// Offers a prepared document; the address to load it from. Each offer gets a new address, so
// a page never shows an older state of a body by mistake.
QUrl OfferMailBody(const QByteArray& Html, bool Blocked);
// What a page at that address may load from now on.
void SetMailBodyBlocked(const QUrl& Page, bool Blocked);
void AllowMailBodyImage(const QUrl& Page, const QUrl& Image);
// Withdraws the document and its rules; its page may load nothing any more.
void WithdrawMailBody(const QUrl& Page);
// Whether a request of the page for the address would be let through (the interceptor's rule).
bool MailBodyMayLoad(const QUrl& Page, const QUrl& Request);

// Every request the interceptor turned away since the run started (for the tests).
int MailBodyRefusedCount();
