/*
 * Turns the updater's started and finished signals into a single message box. A started check that
 * the user waits for opens the checking box, and a finished one opens the answer. Both paths go
 * through replaceWindow(), which closes the box in m_box and puts a fresh one there. The object
 * name given afterwards is the one mark that tells a checking box from an answer, so every path
 * has to set it. Pressing Cancel leads back to the updater.
 */
#include "settings/UpdateDialog.h"

#include "root/Updater.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

using Outcome = UpdateCheckResult::Outcome;

namespace {
constexpr const char* kCheckingName = "update.checking";
} // namespace

UpdateDialog::UpdateDialog(Updater& updater, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
{
    // With this as the context object, both connections end when the dialog is destroyed, so
    // neither lambda runs on a dead object.
    connect(&updater, &Updater::updateCheckStarted, this, [this](bool userWaiting) {
        if (userWaiting)
            showChecking();
    });
    connect(&updater, &Updater::updateCheckFinished, this, [this](const UpdateCheckResult& result) {
        if (result.userInitiated || result.outcome == Outcome::updateAvailable)
            show(result);
    });
}

bool UpdateDialog::showsChecking() const
{
    // m_box becomes null by itself once its box is deleted, so the name is read from a live box
    // only.
    return m_box && m_box->objectName() == QLatin1String(kCheckingName);
}

QString UpdateDialog::headline(const UpdateCheckResult& result)
{
    switch (result.outcome) {
    case Outcome::updateAvailable:
        return tr("A new version of Tindelle is available!");
    case Outcome::upToDate:
        return tr("You\u2019re up to date!");
    case Outcome::notConfigured:
        return tr("No updates configured");
    case Outcome::offInTestRun:
        return tr("Update checks are off in test runs");
    case Outcome::failed:
        break;
    }
    return tr("Update check failed");
}

QString UpdateDialog::explanation(const UpdateCheckResult& result)
{
    switch (result.outcome) {
    case Outcome::updateAvailable: {
        // Passing both versions to one arg() call fills the places in a single pass, so a "%2"
        // inside the first text is not replaced again.
        QString text = tr("Tindelle %1 is now available\u2014you have %2.").arg(result.latestVersion, result.currentVersion);
        // Notes made up of white space alone add nothing, which avoids a trailing gap under the
        // sentence.
        if (!result.notes.trimmed().isEmpty())
            text += QStringLiteral("\n\n") + result.notes.trimmed();
        return text;
    }
    case Outcome::upToDate:
        return tr("Tindelle %1 is currently the newest version available.").arg(result.currentVersion);
    case Outcome::notConfigured:
        return tr("This copy of Tindelle has no update address set, so it can\u2019t look for new versions.");
    case Outcome::offInTestRun:
        return tr("This run keeps its data in a folder of its own (--data-dir), so Tindelle doesn\u2019t look "
                  "for new versions.");
    case Outcome::failed:
        break;
    }
    return result.error.isEmpty() ? tr("The update information could not be read.") : result.error;
}

QMessageBox* UpdateDialog::replaceWindow()
{
    if (m_box)
        m_box->close();
    // The box has no parent. WA_DeleteOnClose frees it, and the QPointer only watches it, so
    // closing is what ends its life.
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A message box is application-modal by default: while it was open the
    // status item and the panel took no clicks.
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(tr("Software Update"));
    // The panel floats above other windows; the answer must not hide under it.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setTextFormat(Qt::PlainText);
    m_box = box;
    return box;
}

void UpdateDialog::showChecking()
{
    // A second request while the checking box is open only brings that box forward.
    if (showsChecking()) {
        m_box->raise();
        return;
    }
    QMessageBox* box = replaceWindow();
    box->setObjectName(QLatin1String(kCheckingName));
    box->setIcon(QMessageBox::Information);
    box->setText(tr("Checking for updates\u2026"));
    box->setInformativeText(tr("Tindelle is asking the update server for its newest version."));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { m_updater.cancelCheck(); });
    box->show();
    box->raise();
    box->activateWindow();
}

void UpdateDialog::show(const UpdateCheckResult& result)
{
    QMessageBox* box = replaceWindow();
    box->setObjectName(QStringLiteral("update.dialog"));
    // Texts from the feed are shown as written, never as markup: the
    // explanation is escaped into a paragraph of its own.
    box->setIcon(result.outcome == Outcome::failed ? QMessageBox::Warning : QMessageBox::Information);
    box->setText(headline(result));
    // The conversion escapes characters such as "<" and turns the blank line before the notes into
    // a paragraph break.
    box->setInformativeText(Qt::convertFromPlainText(explanation(result), Qt::WhiteSpaceNormal));
    // An available update without a valid address falls to the other branch and gets just an OK
    // button.
    if (result.outcome == Outcome::updateAvailable && result.downloadUrl.isValid()) {
        QPushButton* download = box->addButton(tr("Download\u2026"), QMessageBox::AcceptRole);
        download->setObjectName(QStringLiteral("update.download"));
        box->addButton(tr("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(download);
        // The box outlives this call, and result is only a reference, so the lambda keeps its own
        // copy of the address.
        const QUrl url = result.downloadUrl;
        connect(download, &QPushButton::clicked, box, [url] { QDesktopServices::openUrl(url); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->show();
    box->raise();
    box->activateWindow();
}
