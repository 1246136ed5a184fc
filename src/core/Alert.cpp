/*
 * Builds the title and message pairs of the document alerts by filling names into fixed English
 * sentences.
 */
#include "core/Alert.h"

#include <QFileInfo>

Alert Alert::deleteQuestion(const QString& documentName, const QString& message)
{
    return {QStringLiteral("Delete \u201c") + documentName + QStringLiteral("\u201d?"), message};
}

Alert Alert::trashFailed(const QString& kind, const Trash::Result& result)
{
    return {QStringLiteral("The ") + kind + QStringLiteral(" couldn't be moved to the Trash"),
            Trash::reason(result) + QStringLiteral(" Nothing was deleted.")};
}

Alert Alert::changedOnBothSides(const QString& documentName, const QStringList& what, const QString& copyName)
{
    // Both markers are filled in one arg() call, so a document name that itself contains %2 is
    // left as it is.
    return {QStringLiteral("\u201c%1\u201d was changed here and in another program at once (%2).")
                .arg(documentName, listed(what)),
            QStringLiteral("Yours is shown; the other program's version is kept as \u201c%1\u201d.").arg(copyName)};
}

QString Alert::listed(const QStringList& what, qsizetype shown)
{
    // With five shown, five names are listed in full and six end in "and 1 more"; an empty list
    // gives an empty string.
    if (what.size() <= shown)
        return what.join(QStringLiteral(", "));
    // The return above keeps first() within the list, but a caller must not pass a negative count.
    return what.first(shown).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(what.size() - shown);
}

Alert Alert::keptAside(const QString& kind, const QString& name, const QString& folder, const QString& path)
{
    return {QStringLiteral("Another program's version of \u201C%1\u201D can't be read").arg(name),
            QStringLiteral("It was kept in the %1 as \u201C%2\u201D; the %3 stays as it was here.")
                .arg(folder, QFileInfo(path).fileName(), kind)};
}
