#include "app/ui/mainform.h"

namespace tessellon {

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tessellon"));
    resize(1024, 720);
}

TMainForm::~TMainForm() = default;

} // namespace tessellon
