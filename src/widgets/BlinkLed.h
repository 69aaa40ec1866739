// A round LED that alternates between the low and the high colour of one of four palettes
// every 500 ms. Palettes whose two colours are equal look steady and do not animate.
//   1 black / lime  : blinking green      2 black / red : blinking red
//   3 lime / lime   : steady green        4 red / red   : steady red
#pragma once

#include "widgets/AnimationClock.h"

#include <QColor>
#include <QWidget>

// The four palettes by name; the value is the palette's index (the colorIndex property).
enum class TLedPalette : int { BlinkingGreen = 1, BlinkingRed = 2, SteadyGreen = 3, SteadyRed = 4 };

class TBlinkLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int colorIndex READ colorIndex WRITE setColorIndex)
    Q_PROPERTY(bool blinkEnabled READ isBlinkEnabled WRITE setBlinkEnabled)
    Q_PROPERTY(int blinkPeriod READ blinkPeriod WRITE setBlinkPeriod)
public:
    static constexpr int PaletteCount = 4;

    struct Palette {
        QColor low;
        QColor high;
    };
    // index 1..4; other indices fall back to palette 1.
    static Palette PaletteOf(int index);

    explicit TBlinkLed(QWidget* parent = nullptr);

    int colorIndex() const { return m_colorIndex; }
    bool isBlinkEnabled() const { return m_blinkEnabled; }
    int blinkPeriod() const { return m_blinkPeriod; }
    // True while the high colour shows (always true for a steady palette or with blinking off).
    bool isHighPhase() const { return m_high; }
    QColor currentColor() const;

    void setColorIndex(int index); // clamped to 1..4
    TLedPalette ledPalette() const { return static_cast<TLedPalette>(m_colorIndex); }
    void setLedPalette(TLedPalette palette) { setColorIndex(static_cast<int>(palette)); }
    void setBlinkEnabled(bool enabled);
    void setBlinkPeriod(int ms); // time each colour shows; at least the clock's fastest period

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool needsAnimation() const;
    void updateAnimation();

    int m_colorIndex = 1;
    bool m_blinkEnabled = true;
    int m_blinkPeriod = 500;
    bool m_high = true;
    bool m_onScreen = false; // between show and hide events, minimising included
    TAnimationTicket m_ticket;
};
