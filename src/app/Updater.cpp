/*
 * Passes the parent to QObject; the testing flag changes nothing here.
 */
#include "app/Updater.h"

Updater::Updater(bool testing, QObject* parent)
    : QObject(parent)
{
    Q_UNUSED(testing);
}
