#pragma once

#include "core/Untold.h"

#include <QObject>

// How a file handed over to a document tool went.
enum class ImportOutcome {
    // Missing, not a regular file, too large, not text, or empty of what the
    // tool takes: nothing was added.
    refused,
    // A new current document holds the whole file.
    imported,
    // A new current document holds what fitted; the rest was cut.
    cutOff,
};

// Imports handed over at launch ("--import", also from a second start),
// where no dialog is open to tell how they went: an outcome short of a whole
// import is kept here, in its tool's store, for the tool's view to tell
// (tellImports), also when the tool is shown only later.
class ImportsToTell : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Keeps `outcome` when it is short of a whole import; returns it.
    ImportOutcome keep(ImportOutcome outcome);
    Untold<ImportOutcome>& untold() { return m_untold; }

Q_SIGNALS:
    void kept();

private:
    Untold<ImportOutcome> m_untold;
};

// Has `view` tell, through `tell(outcome)`, each import `imports` kept, once.
template <typename Tell>
void tellImports(QObject* view, ImportsToTell& imports, Tell tell)
{
    tellUntold(view, &imports, &ImportsToTell::kept, imports.untold(), std::move(tell));
}
