#include "core/Alert.h"

Alert Alert::deleteQuestion(const QString& documentName, const QString& message)
{
    return {QStringLiteral("Delete \u201c") + documentName + QStringLiteral("\u201d?"), message};
}
