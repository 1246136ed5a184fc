#pragma once

#include <QObject>

class Defaults;

// The browser's model; the web view itself is made on first use.
class BrowserModel : public QObject
{
    Q_OBJECT
public:
    explicit BrowserModel(Defaults& defaults, QObject* parent = nullptr);

private:
    Defaults& m_defaults;
};
