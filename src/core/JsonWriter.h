#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Writes JSON by hand, for the document files whose key order is part of
// their format (QJsonObject sorts its keys). Keys and values are written in
// the order they are given; a comma goes between members and elements by
// itself. A number that JSON cannot hold (infinite or NaN) is refused: ok()
// turns false and the caller writes nothing.
class JsonWriter
{
public:
    explicit JsonWriter(QByteArray& out)
        : m_out(out)
    {
    }

    bool ok() const { return m_ok; }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // A member's name: a plain ASCII literal, written as it is.
    void key(const char* name)
    {
        element();
        m_out.append('"');
        m_out.append(name);
        m_out.append("\":");
    }
    // A member's name from the document (a cell reference, a column).
    void key(const QString& name)
    {
        element();
        string(name);
        m_out.append(':');
    }
    // Starts the next element of an array.
    void element()
    {
        if (!m_first)
            m_out.append(',');
        m_first = false;
    }

    void string(const QString& text);
    void real(double value);
    void integer(qint64 value) { m_out.append(QByteArray::number(value)); }
    void boolean(bool value) { m_out.append(value ? "true" : "false"); }

    // Members written only when there is a value.
    void optionalString(const char* name, const std::optional<QString>& value)
    {
        if (value) {
            key(name);
            string(*value);
        }
    }
    void optionalInteger(const char* name, const std::optional<qint64>& value)
    {
        if (value) {
            key(name);
            integer(*value);
        }
    }
    void optionalBool(const char* name, const std::optional<bool>& value)
    {
        if (value) {
            key(name);
            boolean(*value);
        }
    }

private:
    void open(char bracket)
    {
        m_out.append(bracket);
        m_first = true;
    }
    void close(char bracket)
    {
        m_out.append(bracket);
        m_first = false;
    }

    QByteArray& m_out;
    bool m_first = true;
    bool m_ok = true;
};
