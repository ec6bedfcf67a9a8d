// Recipient addresses as typed: the encoder measures what it writes, writes only ASCII, refuses
// a buffer one place short, and the address keeps its local part and its dots.
#include "FuzzSupport.h"

#include "mail/Punycode.h"

#include <QList>

// Reads the same bytes twice: as UTF-16 for one label given to the encoder, then as UTF-8 for a
// whole address. A label the encoder refuses skips only the buffer checks; the address checks run
// on every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString Label = ZelkFuzz::Utf16(data, size);
  const auto* Units = reinterpret_cast<const char16_t*>(Label.utf16());
  size_t Measured = 0;
  const TPunycodeStatus Status = PunycodeEncode(size_t(Label.size()), Units, Measured, nullptr, nullptr);
  if (Status == pcSuccess)
  {
    QByteArray Out(qsizetype(Measured) + 1, '\0');
    // Length goes in as the room in Out and comes back as the count written, so it is set anew
    // before each call.
    size_t Length = Measured;
    ZelkFuzz::Check(PunycodeEncode(size_t(Label.size()), Units, Length, nullptr, Out.data()) == pcSuccess,
                    "the measured length is enough");
    ZelkFuzz::Check(Length == Measured, "the written length is the measured one");
    for (qsizetype I = 0; I < qsizetype(Length); ++I)
      ZelkFuzz::Check(uchar(Out[I]) < 0x80, "the encoding is ASCII");
    // With nothing measured, Measured - 1 would wrap to the largest size_t.
    if (Measured > 0)
    {
      Length = Measured - 1;
      ZelkFuzz::Check(PunycodeEncode(size_t(Label.size()), Units, Length, nullptr, Out.data()) == pcBigOutput,
                      "a buffer one place short is refused");
    }
  }

  const QString Address = ZelkFuzz::Utf8(data, size);
  const QByteArray Encoded = PunycodeEncodeDomain(Address);
  const qsizetype At = Address.lastIndexOf(u'@');
  const QByteArray Local = Address.left(At + 1).toUtf8();
  ZelkFuzz::Check(Encoded.startsWith(Local), "the local part is kept");
  ZelkFuzz::Check(Encoded.count('.') == Local.count('.') + Address.mid(At + 1).count(u'.'), "every dot stays");
  return 0;
}
