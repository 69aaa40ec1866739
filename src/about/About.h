// The About box: the program's name and version, its picture, what it is, and a link to
// the user guide that ships with it.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QPushButton;

// The user guide beside a program installed in programDirectory (<prefix>/bin finds
// <prefix>/share/doc/rotobench/user-guide.html), else the guide in the source tree the
// program was built from.
QUrl UserGuideUrlFor(const QString& programDirectory);
// The user guide of the running program.
QUrl UserGuideUrl();

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Comments = nullptr;
    QLabel* UserGuideLabel = nullptr;
    QPushButton* OKButton = nullptr;

    // Opens the user guide in the desktop's browser; tells the operator when it cannot.
    void UserGuideLabelClick();

protected:
    void showEvent(QShowEvent* event) override;
};
