#include "browser/BrowserModel.h"

BrowserModel::BrowserModel(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}
