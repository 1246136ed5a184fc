#include "settings/UpdateDialog.h"

#include "root/Updater.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

using Outcome = UpdateCheckResult::Outcome;

UpdateDialog::UpdateDialog(Updater& updater, QObject* parent)
    : QObject(parent)
{
    connect(&updater, &Updater::updateCheckFinished, this, [this](const UpdateCheckResult& result) {
        if (result.userInitiated || result.outcome == Outcome::updateAvailable)
            show(result);
    });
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
    case Outcome::failed:
        break;
    }
    return tr("Update check failed");
}

QString UpdateDialog::explanation(const UpdateCheckResult& result)
{
    switch (result.outcome) {
    case Outcome::updateAvailable: {
        QString text = tr("Tindelle %1 is now available\u2014you have %2.").arg(result.latestVersion, result.currentVersion);
        if (!result.notes.trimmed().isEmpty())
            text += QStringLiteral("\n\n") + result.notes.trimmed();
        return text;
    }
    case Outcome::upToDate:
        return tr("Tindelle %1 is currently the newest version available.").arg(result.currentVersion);
    case Outcome::notConfigured:
        return tr("This copy of Tindelle has no update address set, so it can\u2019t look for new versions.");
    case Outcome::failed:
        break;
    }
    return result.error.isEmpty() ? tr("The update information could not be read.") : result.error;
}

void UpdateDialog::show(const UpdateCheckResult& result)
{
    if (m_box)
        m_box->close();
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("update.dialog"));
    box->setWindowTitle(tr("Software Update"));
    // The panel floats above other windows; the answer must not hide under it.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Texts from the feed are shown as written, never as markup: the
    // explanation is escaped into a paragraph of its own.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(result.outcome == Outcome::failed ? QMessageBox::Warning : QMessageBox::Information);
    box->setText(headline(result));
    box->setInformativeText(Qt::convertFromPlainText(explanation(result), Qt::WhiteSpaceNormal));
    if (result.outcome == Outcome::updateAvailable && result.downloadUrl.isValid()) {
        QPushButton* download = box->addButton(tr("Download\u2026"), QMessageBox::AcceptRole);
        download->setObjectName(QStringLiteral("update.download"));
        box->addButton(tr("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(download);
        const QUrl url = result.downloadUrl;
        connect(download, &QPushButton::clicked, box, [url] { QDesktopServices::openUrl(url); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    m_box = box;
    box->show();
    box->raise();
    box->activateWindow();
}
