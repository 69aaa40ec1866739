// An entry box for numbers.
//
// Typing accepts digits, Backspace and Delete, the navigation keys (arrows, Home, End, Tab,
// Enter) and the usual copy/paste/undo shortcuts. The minus key adds or removes a leading
// minus sign. One decimal separator "." is accepted when Decimals > 0 and the text has none.
// Typing never makes the text longer than MaxLength; texts set by the program are not cut.
// Pasted or dropped text keeps only what typing would accept.
// Escape, with RestoreOnEsc, puts back the text the box held when it got the focus.
// On leaving the box, exited() is emitted first and then a text that is a number from 0 to
// MaxValue (MaxValue 0: no upper bound) is rewritten in fixed notation with Decimals decimals;
// other texts are left as they are. Writing a value applies the same rewrite.
#pragma once

#include <QLineEdit>

#include <optional>

class TNumericEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ maxLength WRITE setMaxLength)
    Q_PROPERTY(int Decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(double MaxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(bool RestoreOnEsc READ restoreOnEsc WRITE setRestoreOnEsc)
    Q_PROPERTY(double value READ value WRITE setValue)
public:
    explicit TNumericEdit(QWidget* parent = nullptr);

    // The typing limit. Hides QLineEdit's limit on purpose: that one would also cut texts the
    // program writes, and a value written by the program must never be shortened silently.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length); // 0 or less: no limit

    int decimals() const { return m_decimals; }
    void setDecimals(int decimals); // clamped to 0..9
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double maxValue);
    bool restoreOnEsc() const { return m_restoreOnEsc; }
    void setRestoreOnEsc(bool restore);

    // The number in the text; 0 when the text is empty or not a number.
    double value() const;
    // Writes the number as text, then rewrites it as on leaving the box.
    void setValue(double value);

    // Rewrites the current text in fixed notation when it is a number from 0 to MaxValue.
    void applyFormat();
    // The text as the box would show it after leaving it.
    QString formatted(const QString& text) const;

    // Reads a number written with optional "-", digits and at most one "."; nothing else.
    static std::optional<double> ParseNumber(const QString& text);

signals:
    // Every key press, before the box handles it (Qt::Key values: Enter arrives as Qt::Key_Return
    // or Qt::Key_Enter). The box keeps Enter to itself, so it never reaches a dialog's default button.
    void keyPressed(int key);
    // The focus moved to another control; emitted before the text is rewritten. Not emitted
    // when the whole window loses the focus or a popup opens (a message box raised by the
    // exit handler must not raise the exit handler again).
    void exited();
    // The left mouse button went down in the box.
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool isEditingKey(const QKeyEvent* event) const;
    void insertTyped(const QString& typed);
    void toggleMinus();
    void limitUserEdit();

    int m_maxLength = 0;
    int m_decimals = 0;
    double m_maxValue = 0.0;
    bool m_restoreOnEsc = true;
    QString m_textOnFocus;
};
