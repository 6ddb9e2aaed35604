// Writes the window's icon (drawn in code) as a PNG file for the desktop menus: write_icon <file>.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "app/window_icon.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = QGuiApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: write_icon <file.png>\n");
    return 2;
  }
  if (!vostrell::app::DrawWindowIcon().save(args[1], "PNG")) {
    std::fprintf(stderr, "write_icon: cannot write %s\n", qPrintable(args[1]));
    return 1;
  }
  return 0;
}
