// A pair of arrow buttons, up above down. Holding a button repeats its signal.
#pragma once

#include <QWidget>

class QAbstractButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    QAbstractButton* upButton() const { return m_up; }
    QAbstractButton* downButton() const { return m_down; }

    QSize sizeHint() const override;

signals:
    void upClicked();
    void downClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* m_up;
    QAbstractButton* m_down;
};
