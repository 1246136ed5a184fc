#include "app/FileDialogs.h"

#include "platform/Defaults.h"
#include "platform/FileNames.h"

#include <QComboBox>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>

#include <cmath>
#include <limits>

namespace FileDialogs {

namespace {

// Dialogs come up above the panel, which itself stays on top. The panel is
// a tool window, and window managers do not always hand it the keyboard back
// when a dialog over it closes: it goes back to where it was.
int runAbovePanel(QFileDialog& dialog, QWidget* parent)
{
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowModality(Qt::ApplicationModal);
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int result = dialog.exec();
    if (parent)
        parent->window()->activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    return result;
}

int indexFromNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    // A stored number beyond int's range (or with a fraction) must not turn
    // into undefined behaviour on conversion.
    const double n = std::trunc(value.toDouble());
    if (n >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (n <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(n);
}

} // namespace

std::optional<QString> testOpenAnswer(bool testing, const Defaults& defaults)
{
    const QJsonValue path = defaults.value(QStringLiteral("testOpenFile"));
    if (!testing || !path.isString())
        return std::nullopt;
    return path.toString();
}

std::optional<std::pair<QString, int>> testSaveAnswer(bool testing, const Defaults& defaults)
{
    const QJsonValue path = defaults.value(QStringLiteral("testSaveFile"));
    if (!testing || !path.isString())
        return std::nullopt;
    return std::pair {path.toString(), indexFromNumber(defaults.value(QStringLiteral("testSaveFormat")))};
}

QString nameFilter(const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& ext : extensions) {
        if (!ext.isEmpty())
            patterns << QStringLiteral("*.") + ext;
    }
    if (patterns.isEmpty())
        return QStringLiteral("*");
    return patterns.join(QLatin1Char(' '));
}

std::optional<QString> runOpenDialog(QWidget* parent, const QStringList& extensions, const QString& message)
{
    QFileDialog dialog(parent, message);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter(extensions));
    if (runAbovePanel(dialog, parent) != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

std::optional<std::pair<QString, int>> runSaveDialog(QWidget* parent, const QString& name,
                                                     const QList<SaveFormat>& formats)
{
    if (formats.isEmpty())
        return std::nullopt;
    SaveDialog dialog(parent, name, formats);
    if (runAbovePanel(dialog, parent) != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return std::pair {files.first(), dialog.formatIndex()};
}

} // namespace FileDialogs

SaveDialog::SaveDialog(QWidget* parent, const QString& name, const QList<SaveFormat>& formats)
    : QFileDialog(parent)
    , m_formats(formats)
{
    // Qt's own dialog: the chooser must read "Format:" and follow the formats.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setObjectName(QStringLiteral("saveDialog"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setLabelText(QFileDialog::FileType, QStringLiteral("Format:"));
    // The title stays whole: the pattern is added after it, and the chooser
    // shows only the title.
    for (const SaveFormat& format : formats)
        m_filters << format.title + QStringLiteral(" (") + FileDialogs::nameFilter({format.extension}) + QLatin1Char(')');
    setNameFilters(m_filters);
    if (!m_filters.isEmpty())
        selectNameFilter(m_filters.first());
    if (!formats.isEmpty())
        setDefaultSuffix(formats.first().extension);
    selectFile(name);
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& shown) { useFormat(chosenIndex(shown)); });
}

void SaveDialog::accept()
{
    // Qt's default suffix goes only onto names without any extension, so
    // "keep.txt" saved as PNG would be asked about and answered as
    // "keep.txt". The extension goes into the typed name first; the replace
    // question that follows then names the file that is written.
    const QString typed = selectedFiles().value(0);
    if (!typed.isEmpty() && m_index >= 0 && m_index < m_formats.size() && !QFileInfo(typed).isDir()) {
        const SaveFormat& format = m_formats.at(m_index);
        const QString named = FileNames::withExtension(typed, format.extension, format.otherExtensions);
        if (named != typed) {
            // selectFile also drops the list's selection of the typed file,
            // which would otherwise be the answer; but it leaves a field
            // that has the keyboard (Return saves from there) alone.
            selectFile(named);
            auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (field && field->hasFocus())
                field->setText(field->text() + named.mid(typed.size()));
        }
    }
    QFileDialog::accept();
}

int SaveDialog::chosenIndex(const QString& shown) const
{
    // The chooser reports only the title it shows, and two formats may share
    // one; its row tells them apart.
    if (const auto* chooser = findChild<const QComboBox*>(QStringLiteral("fileTypeCombo")))
        return chooser->currentIndex();
    qsizetype at = m_filters.indexOf(shown);
    for (qsizetype i = 0; at < 0 && i < m_formats.size(); ++i) {
        if (m_formats.at(i).title == shown.trimmed())
            at = i;
    }
    return static_cast<int>(at);
}

void SaveDialog::useFormat(int index)
{
    if (index < 0 || index >= m_formats.size())
        return;
    m_index = index;
    const QString ext = m_formats.at(index).extension;
    setDefaultSuffix(ext);
    // The typed name takes the chosen format's extension.
    const QString typed = selectedFiles().value(0);
    if (typed.isEmpty())
        return;
    const QFileInfo info(typed);
    if (info.isDir())
        return;
    // Qt's dialog has already swapped the extension by its own rule, which
    // takes ".csv" for an extension; reading the name by the same rule keeps
    // the two from adding a second one.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    selectFile(ext.isEmpty() ? base : base + QLatin1Char('.') + ext);
}
