#include "app/ui/mainform.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessellon"));
    tessellon::TMainForm window;
    window.show();
    return app.exec();
}
