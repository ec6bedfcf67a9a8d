#include "FuzzSupport.h"

#include <QtEndian>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ZelkFuzz
{
QByteArray Bytes(const uint8_t* data, size_t size)
{
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString Utf8(const uint8_t* data, size_t size)
{
  return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString Utf16(const uint8_t* data, size_t size)
{
  QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i)
    text[i] = QChar(qFromLittleEndian<char16_t>(data + 2 * i));
  return text;
}

namespace
{
// Control characters and surrogates as \u escapes, cut after a thousand characters.
QByteArray Printable(const QString& text)
{
  constexpr qsizetype MaxShown = 1000;
  QString shown;
  for (qsizetype i = 0; i < std::min(text.size(), MaxShown); ++i)
  {
    const char16_t c = text[i].unicode();
    if (c < 0x20 || c == 0x7F || QChar::isSurrogate(c))
      shown += QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QChar(u'0'));
    else
      shown += QChar(c);
  }
  if (text.size() > MaxShown)
    shown += QStringLiteral("… (%1 characters)").arg(text.size());
  return shown.toUtf8();
}
}

void Fail(const char* property, const QString& expected, const QString& actual)
{
  std::fprintf(stderr, "\n*** Property broken: %s\n", property);
  if (!expected.isEmpty() || !actual.isEmpty())
  {
    // Long texts are shown from shortly before where they first differ.
    qsizetype from = 0;
    while (from < expected.size() && from < actual.size() && expected[from] == actual[from])
      ++from;
    from = std::max<qsizetype>(from - 200, 0);
    std::fprintf(stderr, "*** (from character %lld)\n*** expected: %s\n*** actual:   %s\n", static_cast<long long>(from),
                 Printable(expected.mid(from)).constData(), Printable(actual.mid(from)).constData());
  }
  std::fflush(stderr);
  std::abort();
}
}

// The environment the tests have, for every target: a UTF-8 locale, no display, and a
// fixed time zone with daylight saving time, so a run behaves the same on every machine.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  std::setlocale(LC_ALL, "");
  return 0;
}
