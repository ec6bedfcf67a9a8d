#pragma once

#include <QString>

namespace ZelkTest
{
// While it lives, the code page of plain texts is Page, in the setting and on the connections
// already open (as a vault shared with a Windows installation may choose); then the one before.
class TScopedCodePage
{
public:
  explicit TScopedCodePage(const QString& Page);
  ~TScopedCodePage();
  TScopedCodePage(const TScopedCodePage&) = delete;
  TScopedCodePage& operator=(const TScopedCodePage&) = delete;

private:
  QString FSaved;
  QString FSavedText;
};
}
