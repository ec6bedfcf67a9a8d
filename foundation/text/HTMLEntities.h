#pragma once

#include <QString>

// The text with its HTML character references decoded as a browser decodes them in text: the
// named references of HTML, decimal and hexadecimal ones; an ampersand that starts none stays.
// Markup is not interpreted ("<" stays "<").
QString DecodeHTMLEntities(const QString& text);
