#include "panel/AlertHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

// Keys typed just before a box came up were meant for the document and
// arrive at the box right after it shows: for a moment after it shows, its
// buttons take no keys (Return would otherwise answer for the user). The
// mouse answers at once.
class TypingGuard : public QObject
{
public:
    static constexpr int kGuardMs = 600;

    explicit TypingGuard(QMessageBox& box)
        : QObject(&box)
        , m_box(box)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_box && event->type() == QEvent::Show && !m_shown.isValid())
            m_shown.start();
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == &m_box && (!m_shown.isValid() || m_shown.elapsed() < kGuardMs))
                return true;
            break;
        }
        default: break;
        }
        return false;
    }

private:
    QMessageBox& m_box;
    QElapsedTimer m_shown;
};

// Message boxes come up above the panel, which itself stays on top. The
// title is said once, in bold inside the box, where it wraps: a window
// manager cuts a long window title short in its middle, so the title bar
// names only the app.
void prepare(QMessageBox& box, const Alert& alert)
{
    new TypingGuard(box);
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
