#pragma once

#include "core/Tone.h"

#include <QAbstractButton>

// One colour tone to choose in the appearance card: an 18 pt circle of the
// tone's accent, ringed while it is the current tone, in a 24 × 24 pt button.
class ToneSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSide = 24;
    static constexpr double kDiameter = 18;

    explicit ToneSwatch(Tone tone, QWidget* parent = nullptr);

    Tone tone() const { return m_tone; }
    // "Blush", "Citrus", …: the raw value with a capital first letter.
    static QString title(Tone tone);

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent*) override;
    // A click chooses the tone; whether it is ringed follows the preference.
    void nextCheckState() override {}

private:
    Tone m_tone;
};
