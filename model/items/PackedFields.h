#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <utility>
#include <vector>

// The packed field values of contacts, password entries and to-dos, as their rows store them
// (the columns FieldsData and FieldsData2 joined): per field its id in 8 and its value's byte
// length in 4 hexadecimal digits, then the value's UTF-8 bytes.

struct TPackedField
{
  int32_t idField = 0;
  QByteArray Value;  // UTF-8
};

// The first bytes of a UTF-8 text, at most MaxBytes of them, cut before a character and never
// inside one (values and the columns of a fixed byte size).
QByteArray LeftUTF8(const QByteArray& Text, qsizetype MaxBytes);

// The packed form of field values in the order given. A value longer than 65535 bytes is
// shortened to the whole characters that fit.
QByteArray PackFields(const std::vector<TPackedField>& Fields);
// The records in stored order. A record whose length runs past the end of the data ends the
// reading, so a damaged row gives its whole records and nothing made up.
std::vector<TPackedField> UnpackFields(const QByteArray& Packed);
// The same records, each value a view into Packed, which must outlive them: reading a row's
// values copies none of them on the way.
struct TPackedFieldView
{
  int32_t idField = 0;
  QByteArrayView Value;
};
std::vector<TPackedFieldView> UnpackFieldViews(const QByteArray& Packed);
