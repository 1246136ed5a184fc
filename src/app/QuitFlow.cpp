#include "app/QuitFlow.h"

#include "panel/TypedText.h"
#include "platform/PendingInput.h"
#include "root/AppModel.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

// Longer lists end in a count: the question must still fit on a screen.
constexpr qsizetype kNamedInQuestion = 8;
// However slow each key is in a very large document, the quit goes ahead
// after this long.
constexpr int kPendingInputMs = 20'000;

QString quoted(const QString& name)
{
    return u'\u201c' + name + u'\u201d';
}

} // namespace

QuitFlow::QuitFlow(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
}

Alert QuitFlow::question(const QList<SaveFailures::Failure>& failures)
{
    if (failures.size() == 1) {
        const SaveFailures::Failure& only = failures.first();
        return {QStringLiteral("Tindelle couldn't save ") + quoted(only.name),
                SafeFile::reason(only.result) + QStringLiteral("\n\nIf you quit now, its unsaved changes are lost.")};
    }
    QStringList lines;
    for (qsizetype i = 0; i < failures.size() && i < kNamedInQuestion; ++i)
        lines << quoted(failures[i].name) + QStringLiteral(": ") + SafeFile::reason(failures[i].result);
    if (failures.size() > kNamedInQuestion)
        lines << QStringLiteral("and %1 more.").arg(failures.size() - kNamedInQuestion);
    return {QStringLiteral("Tindelle couldn't save %1 documents").arg(failures.size()),
            lines.join(u'\n') + QStringLiteral("\n\nIf you quit now, their unsaved changes are lost.")};
}

bool QuitFlow::prepare(Asker asker)
{
    // What is being typed in a field is the user's too: the field is left
    // as a click elsewhere leaves it, so a to-do being edited or a name
    // being typed is handed over, and written, before the run ends.
    // Every field is asked, not only the focused one: with another program
    // active, no field of ours has the focus.
    TypedText::settleEverywhere();
    if (QWidget* typing = QApplication::focusWidget())
        typing->clearFocus();
    m_model.writeAgainFailed();
    const QList<SaveFailures::Failure>& failed = m_model.saves->failing();
    if (failed.isEmpty())
        return true;
    if (asker == Asker::user) {
        m_asking = true;
        const Alert asked = question(failed);
        const bool anyway = m_confirm
                                ? m_confirm(asked, kQuitAnyway)
                                : AlertHost::askConfirmation(m_owner ? m_owner->window() : nullptr, asked, kQuitAnyway);
        m_asking = false;
        // A signal that came meanwhile has ended the run already.
        if (m_approved)
            return true;
        if (!anyway)
            return false;
    }
    for (const SaveFailures::Failure& failure : m_model.saves->failing()) {
        std::fprintf(stderr, "Tindelle quit without saving %s: %s\n", qPrintable(quoted(failure.name)),
                     qPrintable(SafeFile::reason(failure.result)));
    }
    return true;
}

void QuitFlow::quit(Asker asker)
{
    // Ctrl+Q pressed again while the question is up is the same question.
    if (m_approved || (m_asking && asker == Asker::user))
        return;
    if (asker == Asker::signal) {
        Q_EMIT ending();
        // Keys, clicks and pastes that came before the signal are handled
        // first, so what they changed is in what the quit writes.
        PendingInput::handle(kPendingInputMs);
        // One of them was Ctrl+Q, and the run has ended already.
        if (m_approved)
            return;
    }
    if (!prepare(asker))
        return;
    m_approved = true;
    Q_EMIT ending();
    // Leaves every loop, a question's included.
    QCoreApplication::exit(0);
}
