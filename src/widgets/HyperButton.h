// A flat image button: a picture above its caption when the button is tall enough, beside it
// when it is low, or the caption alone when it has no picture. It lights up under the pointer,
// looks pressed while held and is clearly greyed when disabled. mouseEntered() is emitted
// whenever the pointer moves onto it, enabled or not.
#pragma once

#include <QAbstractButton>

class THyperButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(bool bold READ isBold WRITE setBold)
public:
    explicit THyperButton(QWidget* parent = nullptr);
    THyperButton(const QString& caption, const QIcon& icon, QWidget* parent = nullptr);

    QString caption() const { return text(); }
    // The caption keeps the button's Alt key, whatever it reads.
    void setCaption(const QString& caption);
    // Alt+letter clicks the button; the letter is underlined where the caption has it.
    void setMnemonic(QChar letter);
    QChar mnemonic() const { return m_mnemonic; }
    bool isBold() const { return m_bold; }
    void setBold(bool bold);

    QSize sizeHint() const override;

signals:
    void mouseEntered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_bold = false;
    bool m_hovered = false;
    QChar m_mnemonic;
};
