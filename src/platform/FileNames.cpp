/*
 * Splits and builds file names purely as text, without touching the disk. The functions that look
 * for an extension first cut the path down to its last part, so a dot in a folder's name is never
 * mistaken for one.
 */
#include "platform/FileNames.h"

namespace FileNames {

namespace {

// Where the extension's dot stands in a file name, or -1.
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at index 0 counts as none, so ".csv" gives -1, while "a.b.txt" gives 3.
    return dot > 0 ? dot : -1;
}

} // namespace

QString fileName(const QString& pathOrName)
{
    // Without a slash the index is -1, so the cut starts at 0 and keeps everything.
    return pathOrName.mid(pathOrName.lastIndexOf(u'/') + 1);
}

QString extension(const QString& pathOrName)
{
    const QString name = fileName(pathOrName);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString baseName(const QString& pathOrName)
{
    const QString name = fileName(pathOrName);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString exportName(const QString& documentName)
{
    QString name = documentName;
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    return name;
}

QString withExtension(const QString& path, const QString& extension, const QStringList& alternatives)
{
    const QString current = FileNames::extension(path);
    if (extension.isEmpty() || current.compare(extension, Qt::CaseInsensitive) == 0
        || alternatives.contains(current, Qt::CaseInsensitive))
        return path;
    return path + u'.' + extension;
}

} // namespace FileNames
