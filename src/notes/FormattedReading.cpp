/*
 * Reads short markdown in the constructor and longer text on a thread, whose result comes back
 * through the event loop, so `m_text` changes only on the object's own thread.
 */
#include "notes/FormattedReading.h"

FormattedReading::FormattedReading(const QString& source, QObject* parent)
    : QObject(parent)
    , m_source(source)
{
    if (source.size() <= kReadAtOnceUnits) {
        m_text = std::make_shared<const FormattedText>(source);
        return;
    }
    m_text = std::make_shared<const FormattedText>(FormattedText::asWritten(source));
    m_read = false;
    m_reader = std::thread([this, source] {
        auto text = std::make_shared<const FormattedText>(source, &m_stop);
        // A stopped reading may be incomplete, so it is never handed over.
        if (m_stop)
            return;
        // Queued to this object: dropped with it, never run after it went.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                m_reader.join();
                m_text = text;
                m_read = true;
                Q_EMIT read();
            },
            Qt::QueuedConnection);
    });
}

FormattedReading::~FormattedReading()
{
    if (!m_reader.joinable())
        return;
    m_stop = true;
    // The thread uses `m_stop` and `this`, so it must end before the members go.
    m_reader.join();
}
