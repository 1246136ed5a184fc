#include "platform/Chime.h"

#include <QSoundEffect>

Chime::Chime(QObject* parent)
    : QObject(parent)
{
}

Chime::~Chime() = default;

QUrl Chime::source()
{
    return QUrl(QStringLiteral("qrc:/sounds/chime.wav"));
}

void Chime::play()
{
    if (!m_effect) {
        // Made on first use, so a run that never chimes never opens the sound
        // system; loading is asynchronous and a play asked for before it ends
        // starts once the sound is ready.
        m_effect = new QSoundEffect(this);
        m_effect->setSource(source());
    }
    if (m_effect->status() == QSoundEffect::Error)
        return;
    m_effect->play();
}
