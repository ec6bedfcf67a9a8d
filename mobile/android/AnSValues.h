#pragma once

#include <QString>
#include <QByteArray>
#include <QStringList>
#include <cstdint>

#include "foundation/core/DateTime.h"

// How values travel in the Android phone's item elements.
namespace AnSValues
{
// "yyyy-mm-dd" with an optional " hh:nn:ss" (fewer than 20 characters); longer texts keep
// midnight. A part that is not a number takes its default (1900-01-01 00:00:00); an impossible
// date or time raises EConvertError. The result is as written: the caller converts zones.
TDateTime ParseDateTime(const QString& text);
// "yyyy-mm-dd hh:nn:ss", or "yyyy-mm-dd" without the time.
QString FormatDateTime(TDateTime value, bool withTime = true);

// A colour whose lowest byte is red, then green, then blue, as "red:green:blue".
QString EncodeColor(uint32_t color);
// Each part modulo 256, one that is not a number 0; a missing ":" or an empty blue part gives 0.
uint32_t ParseColor(const QString& text);

// Control characters other than tab and line breaks become spaces; line breaks become CR LF.
QString FilterString(const QString& text);
// Line breaks made CR LF.
QString ToCRLF(const QString& text);

// The bytes of a Base64 text, or false (and no bytes) when they would be more than MaxBytes; a
// text too long for the bound is not decoded at all.
bool DecodeBounded(const QString& text, qsizetype maxBytes, QByteArray& bytes);
// The largest picture a phone may send: its bytes, and its width and height.
constexpr qsizetype MaxPictureBytes = 10 * 1024 * 1024;
constexpr int MaxPictureSide = 8000;
// A picture of a Base64 text: empty when it is too large, when its header gives no size or a
// side over MaxPictureSide. The image is never decoded here.
QByteArray ReadPicture(const QString& text);

// A file name from the phone reduced to its last component, so that it never leaves the place
// it is put in; the fallback for a name that keeps nothing ("", ".", "..", "a/").
QString SafeFileName(const QString& name, const QString& fallback);

// Comma-separated ids.
QStringList SplitIDs(const QString& text);
// An integer of an element's text, or the default when it is not one.
int64_t ToInt64(const QString& text, int64_t defaultValue);
}
