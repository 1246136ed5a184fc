#include "core/Alert.h"

Alert Alert::deleteQuestion(const QString& documentName, const QString& message)
{
    return {QStringLiteral("Delete \u201c") + documentName + QStringLiteral("\u201d?"), message};
}

Alert Alert::trashFailed(const QString& kind, const Trash::Result& result)
{
    return {QStringLiteral("The ") + kind + QStringLiteral(" couldn't be moved to the Trash"),
            Trash::reason(result) + QStringLiteral(" Nothing was deleted.")};
}
