#pragma once

#include <QMainWindow>

namespace tessellon {

// The main window: owns every long-lived object of a session.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;
};

} // namespace tessellon
