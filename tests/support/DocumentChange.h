#pragma once

// One change to a document of each kind the root model keeps, for the tests
// that make its write fail: where its file is, what the user calls it, and
// whether the change is still held in memory.
#include "support/ModelFixture.h"

#include "canvas/CanvasStore.h"
#include "core/DocumentId.h"
#include "notes/NotesStore.h"
#include "sheet/engine/SheetStore.h"
#include "todo/TodoStore.h"

#include <QMetaType>
#include <QTest>

#include <algorithm>

namespace DocumentChange {

// A text item holding `text`, as a canvas change.
inline CanvasItem textItem(const QString& text)
{
    CanvasItem item;
    item.id = QUuid::createUuid();
    item.kind = CanvasKind::text;
    item.w = item.h = 100;
    item.text = text;
    return item;
}

enum class Kind { sheet, note, canvas, todo, preferences };

} // namespace DocumentChange

Q_DECLARE_METATYPE(DocumentChange::Kind)

namespace DocumentChange {

struct Document {
    QString file;
    QString name;
};

// One change to a document of the kind, carrying `text`; where its file is
// and what the user calls it.
inline Document change(ModelFixture& f, Kind kind, const QString& text)
{
    AppModel& m = *f;
    switch (kind) {
    case Kind::sheet:
        m.sheets->set(QStringLiteral("A1"), text);
        return {m.sheets->filePath(m.sheets->currentID()), m.sheets->current().name};
    case Kind::note:
        m.notes->setText(QStringLiteral("Groceries\n") + text);
        return {m.notes->notePath(m.notes->currentID()), m.notes->current().title()};
    case Kind::canvas:
        m.canvas->update(true, [&text](CanvasDoc& doc) { doc.items.append(textItem(text)); });
        // Written on the store's writer; its outcome comes back here.
        m.canvas->finishWrites();
        return {m.canvas->folder() + u'/' + DocumentId::text(m.canvas->currentID()) + QStringLiteral(".json"),
                m.canvas->current().name};
    case Kind::todo: m.todo->add(text); return {m.todo->file(), QStringLiteral("To Do")};
    case Kind::preferences:
        f.defaults.setValue(QStringLiteral("probe"), text);
        return {f.defaults.filePath(), QStringLiteral("Settings")};
    }
    return {};
}

// The change is still there, in memory.
inline bool holds(ModelFixture& f, Kind kind, const QString& text)
{
    AppModel& m = *f;
    switch (kind) {
    case Kind::sheet: return m.sheets->raw(QStringLiteral("A1")) == text;
    case Kind::note: return m.notes->text().endsWith(text);
    case Kind::canvas: return m.canvas->current().items.last().text == text;
    case Kind::todo:
        return std::any_of(m.todo->items().cbegin(), m.todo->items().cend(),
                           [&text](const TodoItem& item) { return item.text == text; });
    case Kind::preferences: return f.defaults.stringValue(QStringLiteral("probe")) == text;
    }
    return false;
}

// A "kind" column with one row per kind, for data-driven tests.
inline void addKinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("sheet") << Kind::sheet;
    QTest::newRow("note") << Kind::note;
    QTest::newRow("canvas") << Kind::canvas;
    QTest::newRow("to-do list") << Kind::todo;
    QTest::newRow("preferences") << Kind::preferences;
}

} // namespace DocumentChange
