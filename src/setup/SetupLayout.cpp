/*
 * Builds the standard widgets of the setup forms and fills grid forms row by row. Most builders
 * return a new widget with no parent, which gets its owner once it is added to a layout. Grid
 * installs a grid on a container, and AddRow appends caption, control and optional unit at the
 * grid's next free row. Panel returns a frame that draws its own outline at the screen's
 * device-pixel scale, and AddRow turns long runs of blanks in a caption into wrap points.
 */
#include "setup/SetupLayout.h"

#include "widgets/CheckLed.h"
#include "widgets/NumericEdit.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace SetupLayout {

// The width is fixed at 72 pixels whatever the limits, so every numeric entry lines up in the
// form's control column.
TNumericEdit* NumericEdit(int decimals, int maxLength, double maxValue)
{
    auto* edit = new TNumericEdit;
    edit->setAlignment(Qt::AlignCenter);
    edit->setRestoreOnEsc(true);
    edit->setDecimals(decimals);
    edit->setMaxLength(maxLength);
    edit->setMaxValue(maxValue);
    edit->setFixedWidth(72);
    return edit;
}

QComboBox* DropDown(const std::vector<const char*>& items, int visibleLines)
{
    auto* list = new QComboBox;
    // Items are taken as Latin-1, so each byte becomes one character.
    for (const char* item : items)
        list->addItem(QString::fromLatin1(item));
    list->setMaxVisibleItems(visibleLines);
    return list;
}

TCheckLed* PairLed(const QString& caption)
{
    auto* led = new TCheckLed(caption);
    led->setRadioStyle(true);
    return led;
}

namespace {
// A panel outlined in whole device pixels inside its own rectangle: the style's one-pixel line
// on an edge that falls between device pixels (scale 1.5) lies outside the panel and is lost.
class TPanelFrame : public QFrame {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // One device pixel in logical units: at scale 1.5 it is 0.667, so each edge line is
        // exactly one device pixel thick.
        const qreal pixel = 1.0 / devicePixelRatioF();
        // A quarter-pixel inset pulls each line inside the rectangle; at scale 1.5 the inset is
        // about 0.167 logical units.
        const qreal inset = pixel / 4;
        const QRectF r = rect();
        const QColor line = palette().color(QPalette::Mid);
        // Top, bottom, left and right edges in turn; each line spans the full side.
        p.fillRect(QRectF(0, inset, r.width(), pixel), line);
        p.fillRect(QRectF(0, r.height() - pixel - inset, r.width(), pixel), line);
        p.fillRect(QRectF(inset, 0, pixel, r.height()), line);
        p.fillRect(QRectF(r.width() - pixel - inset, 0, pixel, r.height()), line);
    }
};
} // namespace

QFrame* Panel(const QString& objectName)
{
    auto* panel = new TPanelFrame;
    panel->setObjectName(objectName);
    // paintEvent replaces QFrame's own drawing, so the shape only decides the frame width that the
    // contents are kept clear of.
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

QLabel* Heading(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QGroupBox* Group(const QString& objectName, const QString& title)
{
    auto* group = new QGroupBox(title);
    group->setObjectName(objectName);
    return group;
}

QGridLayout* Grid(QWidget* container)
{
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    // Column 0 takes all spare width, so the captions absorb it while controls and units keep
    // their natural widths on the right.
    grid->setColumnStretch(0, 1);
    return grid;
}

void AddRow(QGridLayout* grid, const QString& caption, QWidget* control, QWidget* unit)
{
    // The row after the last one used: on a grid with 3 rows the new row is row 3.
    const int row = grid->rowCount();
    auto* label = new QLabel(caption);
    // A run of blanks inside a caption ("8) Hall Sensor          Phase Angle") is a line break
    // on a label just wide enough for its widest part: there the words wrap as the caption means.
    static const QRegularExpression lineBreak(QStringLiteral(" {3,}"));
    // A caption with no such run yields one part and stays a single line with no width cap.
    const QStringList lines = caption.split(lineBreak);
    if (lines.size() > 1) {
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        // Two pixels of slack over the widest part, so that part itself fits on one line.
        label->setMaximumWidth(widest + 2);
        label->setWordWrap(true);
    }
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    // Without a unit, column 2 of this row stays empty.
    if (unit)
        grid->addWidget(unit, row, 2);
}

QLabel* Unit(const QString& text) { return new QLabel(text); }

// Null widgets are skipped, so Row(a, b) holds just a and b with 4 pixels between them.
QWidget* Row(QWidget* first, QWidget* second, QWidget* third, QWidget* fourth)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QWidget* w : {first, second, third, fourth})
        if (w)
            layout->addWidget(w);
    return row;
}

} // namespace SetupLayout
