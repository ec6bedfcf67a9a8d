// The iCalendar and vCalendar reader on any text: it either raises its conversion error (a
// count that is not a number) or gives a document that, written and read again, holds the same
// events and to-dos under the same UIDs. Texts are not compared: a lone CR or LF comes back as
// CR LF, and properties the model does not know are not written.
#include "FuzzSupport.h"

#include <QBuffer>

#include "foundation/core/ConvertError.h"
#include "services/ical/Calendar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  iCalObj::TCalendar Calendar;
  QBuffer Input;
  Input.setData(ZelkFuzz::Bytes(data, size));
  Input.open(QIODevice::ReadOnly);
  try
  {
    Calendar.Load(Input);
  }
  catch (const EConvertError&)
  {
    return 0;
  }
  iCalObj::TCalendar Again;
  Again.Load(QString::fromUtf8(Calendar.StoreToBytes()).split(QStringLiteral("\r\n")));
  ZelkFuzz::Check(Again.FEvents.size() == Calendar.FEvents.size(), "the events come back");
  ZelkFuzz::Check(Again.FToDos.size() == Calendar.FToDos.size(), "the to-dos come back");
  for (size_t I = 0; I < Calendar.FEvents.size(); ++I)
    ZelkFuzz::CheckEqual(Calendar.FEvents[I]->FUID, Again.FEvents[I]->FUID, "an event keeps its UID");
  for (size_t I = 0; I < Calendar.FToDos.size(); ++I)
    ZelkFuzz::CheckEqual(Calendar.FToDos[I]->FUID, Again.FToDos[I]->FUID, "a to-do keeps its UID");
  return 0;
}
