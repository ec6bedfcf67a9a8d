// Any bytes as the field text of a "PassEntries.csv" row: its values read; written line by line
// and read again they give values that a second round keeps as they are.
#include "FuzzSupport.h"

#include "sync/cloud/PassEntriesSync.h"

namespace
{
QString Written(const QMap<int32_t, QString>& Values)
{
  QString Text;
  for (auto It = Values.begin(); It != Values.end(); ++It)
    Text += CloudPassEntries::FieldTextLine(It.key(), It.value());
  return Text;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QMap<int32_t, QString> Values = CloudPassEntries::ReadFieldText(QString::fromUtf8(ZelkFuzz::Bytes(data, size)));
  const QMap<int32_t, QString> Once = CloudPassEntries::ReadFieldText(Written(Values));
  ZelkFuzz::Check(Once.keys() == Values.keys(), "every field is written");
  ZelkFuzz::Check(CloudPassEntries::ReadFieldText(Written(Once)) == Once, "written values read back as they are");
  return 0;
}
