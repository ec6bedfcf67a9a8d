#pragma once

#include <QString>
#include <QStringList>

// Which languages the message window's translation bar offers for a message, and what of the
// message is sent to have its language detected.

// The codes never to offer, comma-separated; for the run.
QString& TranslateNeverList();
void AddNeverLanguage(const QString& Code);

// The detected codes (comma-separated) the bar offers first, in order: none that is the target
// language, none the never list holds anywhere in its text (so "pt-PT" there also holds back a
// detected "pt", while "pt" does not hold back "pt-PT"), none the client knows no language for.
QStringList OfferedLanguages(const QString& Detected, const QString& Target, const QString& NeverList);

// Bodies longer than this are not offered for translation.
inline constexpr qsizetype MaxDetectBodyLength = 49000;
// What of a body is sent to detect its language: the first 10,000 characters of its text (an
// HTML body's as text); empty when the body is too long to offer.
QString DetectionText(const QString& BodyText, const QString& BodyHTML);
