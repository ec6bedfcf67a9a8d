#pragma once

#include <QString>
#include <QStringList>

// The visible text runs of an HTML body, taken out for translation and put back in their places,
// so that tags, style sheets and scripts never travel to the translation service as text. The
// walk is a small state machine over the characters (outside a tag, in a tag, in a style
// element, in a script element); it never builds a tree, so any input is read in one pass.

// Whether a text run is worth translating: at least 2 characters once trimmed and at least one
// letter (a run of digits and punctuation is not).
bool CheckStr(const QString& Run);

// The runs worth translating, in document order. Text after the last tag is not a run.
QStringList HTMLToTexts(const QString& HTML);
// The total length of those runs.
qsizetype HTMLTextsCount(const QString& HTML);
// The HTML with its runs replaced by Runs in order, as far as Runs reaches: the runs left over
// stay as they were, and entries of Runs left over are appended at the end. Runs is consumed.
QString HTMLFromTexts(const QString& HTML, QStringList& Runs);
