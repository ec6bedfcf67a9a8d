#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The texts of the user interface by number, in the current language. The settings load a
// language file and hand its texts over (SetLangTexts, foundation/settings/LangStr.h); code
// below the settings reads them here and knows nothing of language files.
//
// The texts are set on the main thread at start or on a language switch and read from any
// thread afterwards.

// The captions of error and warning messages, wherever they are shown.
constexpr int ErrorCaptionText = /*lang*/ 80;
constexpr int WarningCaptionText = /*lang*/ 81;

// The text with every "|" turned into a carriage return; empty when there is none.
QString GetLangStr(int textId);
// Segment n (from 0) of the text, segments separated by "|"; empty when there is none.
QString GetLangSubStr(int textId, int n);
// The text with its "%s" and "%d" replaced by the arguments, in order.
QString FormatText(QString text, const QStringList& arguments);

// The texts of the current language, as number and text; an empty list clears them.
void SetLangTexts(std::vector<std::pair<QString, QString>> texts);
