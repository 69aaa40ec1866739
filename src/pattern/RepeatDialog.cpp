/*
 * Builds the repeat dialog, opens it without blocking and checks the line on OK. OKButtonClick
 * parses the edit's text with ParseRepeatLine: a good line accepts the dialog, and a fault puts
 * its message in the red label and selects the offending part in the edit. Any typing clears that
 * message, and Edit clears it again for each new use.
 */
#include "pattern/RepeatDialog.h"

#include "pattern/core/RepeatLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <variant>

TRepeatDialog::TRepeatDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RepeatDialog"));
    setWindowTitle(QStringLiteral("Rotobench - Repeat Pattern"));
    // Window-modal: only the parent window is blocked, and Edit's open() returns at once, so the
    // caller learns the result through accepted() or rejected().
    setWindowModality(Qt::WindowModal);

    auto* hint = new QLabel(QStringLiteral("Repeat Pattern, run left to right, for example  20 * P1 + 10 * P2"), this);
    RepeatEdit = new QLineEdit(this);
    RepeatEdit->setObjectName(QStringLiteral("RepeatEdit"));
    RepeatEdit->setMinimumWidth(420);
    ErrorLabel = new QLabel(this);
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    QPalette warning = ErrorLabel->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    ErrorLabel->setPalette(warning);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(RepeatEdit);
    layout->addWidget(ErrorLabel);
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(RepeatEdit, &QLineEdit::textEdited, ErrorLabel, &QLabel::clear);
}

void TRepeatDialog::Edit(const QString& line)
{
    RepeatEdit->setText(line);
    ErrorLabel->clear();
    open();
    // Focus is set after open(), so the shown edit takes the keys.
    RepeatEdit->setFocus();
}

// Returns a trimmed copy, while OKButtonClick parses the text untrimmed.
QString TRepeatDialog::Line() const { return RepeatEdit->text().trimmed(); }

void TRepeatDialog::OKButtonClick()
{
    const auto parsed = ParseRepeatLine(RepeatEdit->text().toStdString());
    const auto* fault = std::get_if<TRepeatLineError>(&parsed);
    if (!fault) {
        accept();
        return;
    }
    ErrorLabel->setText(QString::fromStdString(fault->Message()));
    // The offending part marked, or the cursor put where the line ends too early.
    const int start = static_cast<int>(fault->Column) - 1;
    RepeatEdit->setFocus();
    if (fault->Part.empty())
        RepeatEdit->setCursorPosition(start);
    else
        RepeatEdit->setSelection(start, static_cast<int>(QString::fromStdString(fault->Part).size()));
}
