#include "platform/GlShare.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QtGui/private/qopenglcontext_p.h>

namespace {

QOpenGLContext* standIn = nullptr;

// Setting the sharing attribute once the application runs is allowed (Qt's
// OpenGL widgets read it when they are made) but warns; this is the one place
// that does it on purpose.
QtMessageHandler previousHandler = nullptr;
void quietAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("AA_ShareOpenGLContexts")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

namespace GlShare {

void defer()
{
    if (qt_gl_global_share_context())
        return;
    // Not created: constructing the object loads no OpenGL library.
    standIn = new QOpenGLContext;
    qt_gl_set_global_share_context(standIn);
}

bool deferred()
{
    return standIn && qt_gl_global_share_context() == standIn && !standIn->isValid();
}

bool ensure()
{
    QOpenGLContext* shared = qt_gl_global_share_context();
    if (!deferred())
        return shared && shared->isValid();
    // The stand-in was made before any screen existed.
    standIn->setScreen(QGuiApplication::primaryScreen());
    standIn->setFormat(QSurfaceFormat::defaultFormat());
    const bool made = standIn->create();
    previousHandler = qInstallMessageHandler(quietAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    qInstallMessageHandler(previousHandler);
    return made;
}

} // namespace GlShare
