#include "mainwindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    // The window class ("glintrow", as the menu entry's StartupWMClass says) and the desktop file name let docks and
    // task bars match the window to its menu entry and show the program's icon.
    QCoreApplication::setApplicationName(QStringLiteral("glintrow"));
    QGuiApplication::setDesktopFileName(QStringLiteral("glintrow-studio"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/img/glintrow-studio.png")));
    MainWindow window;
    window.show();
    return app.exec();
}
