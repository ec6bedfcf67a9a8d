#pragma once

#include "foundation/core/Shell.h"

#include <QStringList>

// Records what would go to the desktop's default handler instead of opening it, while it lives.
class TShellOpenRecorder
{
public:
  TShellOpenRecorder()
  {
    SetShellOpenHook([this](const QString& name) {
      Names << name;
      return true;
    });
  }
  ~TShellOpenRecorder() { SetShellOpenHook({}); }
  TShellOpenRecorder(const TShellOpenRecorder&) = delete;
  TShellOpenRecorder& operator=(const TShellOpenRecorder&) = delete;
  QStringList Names;
};
