#include "platform/desktop/MediaElements.h"

#include <dlfcn.h>

namespace
{
// The framework's own entry points, looked up at run time: the program builds and runs without
// its headers, and a machine without the framework plays no sound rather than failing to start.
struct TMediaFramework
{
  using TInitCheck = int (*)(int*, char***, void**);
  using TFactoryFind = void* (*)(const char*);
  using TObjectUnref = void (*)(void*);

  TFactoryFind FactoryFind = nullptr;
  TObjectUnref ObjectUnref = nullptr;

  TMediaFramework()
  {
    // Kept loaded for the program's life, as the multimedia backend keeps it.
    void* Library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!Library)
      return;
    const auto InitCheck = reinterpret_cast<TInitCheck>(dlsym(Library, "gst_init_check"));
    const auto Find = reinterpret_cast<TFactoryFind>(dlsym(Library, "gst_element_factory_find"));
    const auto Unref = reinterpret_cast<TObjectUnref>(dlsym(Library, "gst_object_unref"));
    // Starting it twice is harmless: the backend starts it again when it makes its player.
    if (InitCheck && Find && Unref && InitCheck(nullptr, nullptr, nullptr))
    {
      FactoryFind = Find;
      ObjectUnref = Unref;
    }
  }
};

const TMediaFramework& Framework()
{
  static const TMediaFramework Loaded;
  return Loaded;
}
}

const QStringList& SoundPlaybackElements()
{
  static const QStringList Names = {QStringLiteral("playbin"),      QStringLiteral("queue"),
                                    QStringLiteral("audioconvert"), QStringLiteral("audioresample"),
                                    QStringLiteral("volume"),       QStringLiteral("autoaudiosink")};
  return Names;
}

QStringList MissingMediaElements(const QStringList& Names)
{
  const TMediaFramework& Media = Framework();
  if (!Media.FactoryFind)
    return Names;
  QStringList Missing;
  for (const QString& Name : Names)
  {
    void* Factory = Media.FactoryFind(Name.toUtf8().constData());
    if (Factory)
      Media.ObjectUnref(Factory);
    else
      Missing << Name;
  }
  return Missing;
}
