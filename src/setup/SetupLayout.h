// Small builders for the setup windows' forms: panels, headings, group boxes, and rows of
// caption, control and unit label.
#pragma once

#include <QString>

#include <vector>

class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QWidget;
class TCheckLed;
class TNumericEdit;

namespace SetupLayout {

// A numeric entry: centred, Escape restores, its typing limits and form text.
TNumericEdit* NumericEdit(int decimals, int maxLength, double maxValue);
// A drop-down list of items, showing at most visibleLines of them when open (10: Qt's own).
QComboBox* DropDown(const std::vector<const char*>& items, int visibleLines = 10);
// A check LED in radio style, so that it forms an exclusive pair with its container's other LED.
TCheckLed* PairLed(const QString& caption);
QFrame* Panel(const QString& objectName);
QLabel* Heading(const QString& text);
// A group box with a grid for rows of caption, control and unit.
QGroupBox* Group(const QString& objectName, const QString& title = QString());
QGridLayout* Grid(QWidget* container);
// Appends a row: the numbered caption, the control, and an optional unit label or widget.
void AddRow(QGridLayout* grid, const QString& caption, QWidget* control, QWidget* unit = nullptr);
QLabel* Unit(const QString& text);
// A container holding two widgets side by side (a pair of LEDs, a box and its list).
QWidget* Row(QWidget* first, QWidget* second, QWidget* third = nullptr, QWidget* fourth = nullptr);

} // namespace SetupLayout
