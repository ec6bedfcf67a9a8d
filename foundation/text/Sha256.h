#pragma once

#include <QString>

// The SHA-256 digest of a text's UTF-8 bytes as 64 upper-case hexadecimal digits.
QString SHA256Hash(const QString& Text);
