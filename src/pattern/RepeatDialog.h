// The repeat dialog: edits the pattern's repeat line "n*Pk + m*Pj + ...". OK accepts only a
// well-formed line; otherwise the dialog says what is wrong and marks the offending part.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TRepeatDialog : public QDialog {
    Q_OBJECT

public:
    explicit TRepeatDialog(QWidget* parent = nullptr);

    // Shows the dialog for line, without waiting; accepted() follows an OK with a good line.
    void Edit(const QString& line);
    QString Line() const;

    // OK: accepts a well-formed line, else shows its fault.
    void OKButtonClick();

    QLineEdit* RepeatEdit = nullptr;
    QLabel* ErrorLabel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
