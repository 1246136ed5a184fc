#include "panel/AlertHost.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

// Message boxes come up above the panel, which itself stays on top. The
// title is said once, in bold inside the box, where it wraps: a window
// manager cuts a long window title short in its middle, so the title bar
// names only the app.
void prepare(QMessageBox& box, const Alert& alert)
{
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    // Task lists and window switchers name the window by its icon text:
    // there the whole title can be read.
    box.setWindowIconText(alert.title);
    box.setText(alert.title);
    if (!alert.message.isEmpty())
        box.setInformativeText(alert.message);
    // Qt's box wraps the text itself once it is wider than the box may be.
    if (auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
}

// Sets a flag for as long as it lives, also when the window is left early.
class Raised
{
public:
    explicit Raised(bool* flag)
        : m_flag(flag)
    {
        if (m_flag)
            *m_flag = true;
    }
    ~Raised()
    {
        if (m_flag)
            *m_flag = false;
    }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool* m_flag;
};

} // namespace

AlertHost::AlertHost(QWidget& owner)
    : m_owner(owner)
{
}

void AlertHost::alert(const Alert& shown, bool* showing)
{
    const Raised raised(showing);
    if (m_alert)
        m_alert(shown);
    else
        showAlert(m_owner.window(), shown);
}

bool AlertHost::confirm(const Alert& question, const QString& action, bool* asking)
{
    const Raised raised(asking);
    return m_confirm ? m_confirm(question, action) : askConfirmation(m_owner.window(), question, action);
}

void AlertHost::showAlert(QWidget* parent, const Alert& alert)
{
    QMessageBox box(parent);
    prepare(box, alert);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

bool AlertHost::askConfirmation(QWidget* parent, const Alert& question, const QString& action)
{
    QMessageBox box(parent);
    prepare(box, question);
    QPushButton* act = box.addButton(action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == act;
}
