/*
 * Appends JSON text and numbers to the writer's buffer, escaping what JSON requires.
 */
#include "core/JsonWriter.h"

#include <QLocale>

#include <cmath>

void JsonWriter::string(const QString& text)
{
    m_out.append('"');
    const QByteArray utf8 = text.toUtf8();
    const char* bytes = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype plain = 0; // start of the run of bytes copied as they are
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned, so UTF-8 bytes from 0x80 up are copied unchanged.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // For a"b, the quote at i = 1 first copies a and moves plain to 2; the append after the
        // loop adds b.
        m_out.append(bytes + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': m_out.append("\\\""); break;
        case '\\': m_out.append("\\\\"); break;
        case '\n': m_out.append("\\n"); break;
        case '\r': m_out.append("\\r"); break;
        case '\t': m_out.append("\\t"); break;
        case '\b': m_out.append("\\b"); break;
        case '\f': m_out.append("\\f"); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            m_out.append(escape, 6);
        }
        }
    }
    m_out.append(bytes + plain, size - plain);
    m_out.append('"');
}

void JsonWriter::real(double value)
{
    // Nothing is appended, so a key may stand without a value; the buffer is unusable once ok() is
    // false.
    if (!std::isfinite(value)) {
        m_ok = false;
        return;
    }
    m_out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}
