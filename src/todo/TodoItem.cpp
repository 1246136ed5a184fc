#include "todo/TodoItem.h"

#include "core/DocumentId.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// 1 January 2001 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978'307'200;
// Dates outside years 1 to 9999 are not dates anyone means, and no formatter
// or timer should see them.
constexpr double kEarliestUnixSeconds = -62'135'596'800.0; // 0001-01-01
constexpr double kLatestUnixSeconds = 253'402'300'799.0;   // 9999-12-31 23:59:59

TodoFileError readItem(const QJsonValue& value, TodoItem& item)
{
    if (!value.isObject())
        return TodoFileError::notObject;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue done = object.value(QLatin1String("done"));
    if (id.isUndefined() || text.isUndefined() || done.isUndefined())
        return TodoFileError::missingKey;
    if (!id.isString() || !text.isString() || !done.isBool())
        return TodoFileError::wrongType;
    const auto uuid = DocumentId::read(id.toString());
    if (!uuid)
        return TodoFileError::badIdentifier;
    item.id = *uuid;
    item.text = text.toString();
    item.done = done.toBool();
    const QJsonValue remind = object.value(QLatin1String("remind"));
    if (remind.isUndefined() || remind.isNull())
        item.remind.reset();
    else if (!remind.isDouble())
        return TodoFileError::wrongType;
    else
        item.remind = momentFromReferenceSeconds(remind.toDouble());
    return TodoFileError::none;
}

void appendJsonUtf8(QByteArray& out, const QByteArray& utf8)
{
    static const char hex[] = "0123456789abcdef";
    const auto escaped = [](unsigned char u) -> char {
        switch (u) {
        case '"': return '"';
        case '\\': return '\\';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\t': return 't';
        default: return 0;
        }
    };
    // Measured first and written in place: a text can be megabytes long, and
    // appending a byte at a time is many times slower.
    qsizetype length = 0;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        length += escaped(u) ? 2 : u < 0x20 ? 6 : 1;
    }
    const qsizetype at = out.size();
    if (out.capacity() < at + length)
        out.reserve(std::max(at + length, 2 * out.capacity()));
    out.resize(at + length);
    char* w = out.data() + at;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (const char e = escaped(u)) {
            *w++ = '\\';
            *w++ = e;
        } else if (u < 0x20) {
            *w++ = '\\';
            *w++ = 'u';
            *w++ = '0';
            *w++ = '0';
            *w++ = hex[u >> 4];
            *w++ = hex[u & 15];
        } else {
            *w++ = c;
        }
    }
}

bool isLoneSurrogate(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    // A lone surrogate has no UTF-8 form; written as an escape it reads back
    // as itself instead of turning into a replacement character.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isSurrogate() || !isLoneSurrogate(text, i))
            continue;
        appendJsonUtf8(out, QStringView(text).mid(start, i - start).toUtf8());
        out += "\\u" + QByteArray::number(text.at(i).unicode(), 16);
        start = i + 1;
    }
    appendJsonUtf8(out, QStringView(text).mid(start).toUtf8());
    out += '"';
}

} // namespace

std::optional<QDateTime> momentFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double unix = seconds + kReferenceEpoch;
    if (unix < kEarliestUnixSeconds || unix > kLatestUnixSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unix * 1000.0)), Qt::UTC);
}

double referenceSecondsOf(const QDateTime& moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch;
}

TodoFileContents readTodoFile(const QByteArray& bytes)
{
    TodoFileContents contents;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        contents.error = TodoFileError::notJson;
        return contents;
    }
    if (!document.isArray()) {
        contents.error = TodoFileError::notArray;
        return contents;
    }
    const QJsonArray array = document.array();
    contents.items.reserve(array.size());
    for (const QJsonValue& value : array) {
        TodoItem item;
        if (const TodoFileError error = readItem(value, item); error != TodoFileError::none) {
            contents.items.clear();
            contents.error = error;
            return contents;
        }
        contents.items.append(std::move(item));
    }
    return contents;
}

QByteArray writeTodoFile(const QList<TodoItem>& items)
{
    // Written by hand: QJsonDocument takes several milliseconds for a long
    // list, and every change writes the whole list.
    QByteArray out;
    out.reserve(items.size() * 96 + 2);
    out += '[';
    for (const TodoItem& item : items) {
        if (out.size() > 1)
            out += ',';
        out += "{\"id\":\"";
        out += DocumentId::text(item.id).toLatin1();
        out += "\",\"text\":";
        appendJsonString(out, item.text);
        out += item.done ? ",\"done\":true" : ",\"done\":false";
        if (item.remind) {
            out += ",\"remind\":";
            out += QByteArray::number(referenceSecondsOf(*item.remind), 'g', QLocale::FloatingPointShortest);
        }
        out += '}';
    }
    out += ']';
    return out;
}

QList<TodoItem> orderedTodoItems(const QList<TodoItem>& items)
{
    QList<TodoItem> ordered;
    ordered.reserve(items.size());
    for (const TodoItem& item : items) {
        if (!item.done)
            ordered.append(item);
    }
    for (const TodoItem& item : items) {
        if (item.done)
            ordered.append(item);
    }
    return ordered;
}
