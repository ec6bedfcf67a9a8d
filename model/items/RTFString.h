#pragma once

#include <QByteArray>
#include <QString>

// A text as the formatted-text documents write it inside RTF: "\", "{" and "}" preceded by
// "\", a tab as "\tab ", every character above 127 as "\u" + its signed 16-bit code + "?".
// Link captions and targets in stored RTF are compared in this form.
QByteArray RTFString(const QString& Text);
