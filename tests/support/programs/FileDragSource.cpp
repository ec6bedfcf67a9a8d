// Another program to drag files from, for the desktop scenarios of drops:
//   zelk_file_drag_source <title> <file>...
// Shows a small window of that title; a press in it starts dragging the files (as their
// addresses, as file managers do). It writes "shown" once the window is up and "dropped" or
// "refused" when the drag ends, then waits to be ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace
{
class TDragSource : public QWidget
{
public:
  explicit TDragSource(QList<QUrl> files) : FFiles(std::move(files)) {}

protected:
  void showEvent(QShowEvent*) override
  {
    std::printf("shown\n");
    std::fflush(stdout);
  }
  void mousePressEvent(QMouseEvent*) override
  {
    auto* data = new QMimeData;
    data->setUrls(FFiles);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction);
    std::printf(done == Qt::IgnoreAction ? "refused\n" : "dropped\n");
    std::fflush(stdout);
  }

private:
  QList<QUrl> FFiles;
};
}

int main(int argc, char* argv[])
{
  QApplication application(argc, argv);
  if (argc < 3)
    return 2;
  QList<QUrl> files;
  for (int i = 2; i < argc; ++i)
    files << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  TDragSource source(files);
  source.setWindowTitle(QString::fromLocal8Bit(argv[1]));
  source.resize(160, 100);
  source.move(0, 0);
  source.show();
  return application.exec();
}
