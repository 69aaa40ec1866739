// A two-state power button with a picture, a caption and a lamp. Each click toggles the active
// state first and then emits clicked(), so a click handler reads the new state. setActive()
// changes the state without a click.
#pragma once

#include <QAbstractButton>

class TPowerButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit TPowerButton(QWidget* parent = nullptr);
    TPowerButton(const QString& caption, const QIcon& icon, QWidget* parent = nullptr);

    bool isActive() const { return isChecked(); }
    void setActive(bool active) { setChecked(active); }
    QString caption() const { return text(); }
    // The caption keeps the button's Alt key, whatever it reads.
    void setCaption(const QString& caption);
    // Alt+letter clicks the button; the letter is underlined where the caption has it.
    void setMnemonic(QChar letter);
    QChar mnemonic() const { return m_mnemonic; }

    QSize sizeHint() const override;

signals:
    void activeChanged(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
    QChar m_mnemonic;
};
