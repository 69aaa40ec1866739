// A check box drawn as an LED with a caption. A click (or Space) toggles it. In radio style,
// checking it unchecks the other radio-style check LEDs that share its parent widget.
// Every change of the checked state emits changed(), whether made by the operator, by
// setChecked() or by a radio sibling; setting the state it already has emits nothing.
#pragma once

#include <QColor>
#include <QWidget>

class TCheckLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY changed)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(bool radioStyle READ isRadioStyle WRITE setRadioStyle)
    Q_PROPERTY(QColor ledColor READ ledColor WRITE setLedColor)
public:
    explicit TCheckLed(QWidget* parent = nullptr);
    TCheckLed(const QString& caption, QWidget* parent = nullptr);

    bool isChecked() const { return m_checked; }
    QString caption() const { return m_caption; }
    bool isRadioStyle() const { return m_radioStyle; }
    QColor ledColor() const { return m_ledColor; }

    void setChecked(bool checked);
    void toggle();
    void setCaption(const QString& caption);
    void setRadioStyle(bool radioStyle);
    void setLedColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed();
    // Only for operator input (mouse or keyboard), after the toggle and its changed().
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void uncheckRadioSiblings();
    void toggleByOperator();

    bool m_checked = false;
    bool m_radioStyle = false;
    bool m_pressed = false;
    QString m_caption;
    QColor m_ledColor = QColor(0, 230, 0);
};
