#include "widgets/NumericEdit.h"

#include <QKeyEvent>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
// The shortest plain decimal text that reads back as the value. A value that is exactly a
// single-precision number is written as that float, so 6.3f shows as "6.3", not with the
// binary tail of its double.
QString ShortestText(double value)
{
    char buffer[512];
    const float single = static_cast<float>(value);
    const bool isSingle = std::isfinite(single) && static_cast<double>(single) == value;
    const std::to_chars_result result =
        isSingle ? std::to_chars(buffer, buffer + sizeof buffer, single, std::chars_format::fixed)
                 : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}
} // namespace

TNumericEdit::TNumericEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignCenter);
    connect(this, &QLineEdit::textEdited, this, [this] { limitUserEdit(); });
}

void TNumericEdit::setMaxLength(int length) { m_maxLength = std::max(length, 0); }

void TNumericEdit::setDecimals(int decimals) { m_decimals = std::clamp(decimals, 0, 9); }

void TNumericEdit::setMaxValue(double maxValue) { m_maxValue = std::max(maxValue, 0.0); }

void TNumericEdit::setRestoreOnEsc(bool restore) { m_restoreOnEsc = restore; }

std::optional<double> TNumericEdit::ParseNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok); // QString::toDouble always reads "." as the separator
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double TNumericEdit::value() const { return ParseNumber(text()).value_or(0.0); }

void TNumericEdit::setValue(double value) { setText(formatted(ShortestText(value))); }

QString TNumericEdit::formatted(const QString& text) const
{
    const std::optional<double> number = ParseNumber(text);
    if (!number || *number < 0.0 || (m_maxValue > 0.0 && *number > m_maxValue))
        return text;
    return QString::number(*number, 'f', m_decimals);
}

void TNumericEdit::applyFormat()
{
    const QString rewritten = formatted(text());
    if (rewritten != text())
        setText(rewritten);
}

bool TNumericEdit::isEditingKey(const QKeyEvent* event) const
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    default: break;
    }
    return event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
           event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Undo) ||
           event->matches(QKeySequence::Redo) || event->matches(QKeySequence::SelectAll);
}

void TNumericEdit::keyPressEvent(QKeyEvent* event)
{
    emit keyPressed(event->key());

    if (event->key() == Qt::Key_Escape && m_restoreOnEsc) {
        setText(m_textOnFocus);
        selectAll();
        event->accept();
        return;
    }
    if (isEditingKey(event)) {
        QLineEdit::keyPressEvent(event);
        // Enter belongs to the box (its owner acts on keyPressed); it must not also press a
        // dialog's default button.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
        return;
    }
    const QString typed = event->text();
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plainKey && typed.size() == 1) {
        const QChar c = typed.at(0);
        if (c == QLatin1Char('-')) {
            toggleMinus();
            event->accept();
            return;
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            insertTyped(typed);
            event->accept();
            return;
        }
    }
    // Anything else typed is refused; keys without text (F-keys, Escape without restore) go on
    // to the window, as they would from any other box.
    if (!typed.isEmpty() && plainKey)
        event->accept();
    else
        event->ignore();
}

void TNumericEdit::insertTyped(const QString& typed)
{
    if (typed.at(0).unicode() > 127 || (!typed.at(0).isDigit() && typed != QStringLiteral(".")))
        return; // digits of other scripts do not convert as numbers here
    const QString kept = text().remove(selectionStart(), selectedText().size());
    if (typed == QStringLiteral(".") && (m_decimals <= 0 || kept.contains(QLatin1Char('.'))))
        return;
    if (m_maxLength > 0 && kept.size() + 1 > m_maxLength)
        return;
    insert(typed);
}

void TNumericEdit::toggleMinus()
{
    QString current = text();
    int cursor = cursorPosition();
    if (current.startsWith(QLatin1Char('-'))) {
        current.remove(0, 1);
        cursor = std::max(cursor - 1, 0);
    } else {
        if (m_maxLength > 0 && current.size() + 1 > m_maxLength)
            return;
        current.prepend(QLatin1Char('-'));
        ++cursor;
    }
    setText(current);
    setCursorPosition(cursor);
    emit textEdited(current);
}

void TNumericEdit::limitUserEdit()
{
    // Pasting or dropping can bring in what typing refuses: keep the characters a number may
    // hold (ASCII digits, a leading minus, one "." with Decimals), then at most MaxLength.
    QString kept;
    bool point = false;
    const QString edited = text();
    for (int i = 0; i < edited.size(); ++i) {
        const QChar c = edited.at(i);
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool minus = c == QLatin1Char('-') && i == 0;
        const bool separator = c == QLatin1Char('.') && m_decimals > 0 && !point;
        if (digit || minus || separator)
            kept += c;
        point = point || separator;
    }
    if (m_maxLength > 0 && kept.size() > m_maxLength)
        kept.truncate(m_maxLength);
    if (kept != edited)
        setText(kept);
}

namespace {
// The window losing or regaining activation, or a popup, is not the operator moving on.
bool MovesBetweenControls(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
} // namespace

void TNumericEdit::focusInEvent(QFocusEvent* event)
{
    if (MovesBetweenControls(event->reason()))
        m_textOnFocus = text();
    QLineEdit::focusInEvent(event);
}

void TNumericEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!MovesBetweenControls(event->reason()))
        return;
    emit exited();
    applyFormat();
}

void TNumericEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    // The right button opens the box's menu; only the left one is a click on the box.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}
