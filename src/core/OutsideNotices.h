#pragma once

#include "core/Alert.h"
#include "core/DocumentFolder.h"
#include "core/Untold.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

// What a folder of documents has to tell of other programs' versions and no
// view has told yet: versions that were no document, kept aside beside the
// documents (the store's outsideVersionKeptAside), and documents changed on
// both sides at once, theirs kept as a document of its own
// (changedOnBothSides). A store holds them as its base.
class OutsideNotices
{
public:
    Untold<DocumentFolder::KeptAside>& untoldKeptAside() { return m_keptAside; }
    Untold<DocumentFolder::ChangedOnBothSides>& untoldChangedOnBothSides() { return m_changedOnBothSides; }

protected:
    // Theirs, of a document both sides changed at once, becomes a document
    // of its own: a new id and a name that says it was changed elsewhere,
    // listed last in `docs` (`store` signalling `listChanged`) and saved;
    // the user is told what both sides changed. `ourName` is a copy: it may
    // come from `docs`, which the append can move.
    template <typename Store, typename Doc>
    void keepTheirsAsCopy(Store& store, QList<Doc>& docs, void (Store::*listChanged)(), QString ourName,
                          const QStringList& what, Doc theirs)
    {
        theirs.id = QUuid::createUuid();
        theirs.name = DocumentFolder::changedElsewhereName(theirs.name);
        docs.append(theirs);
        Q_EMIT(store.*listChanged)();
        store.save(theirs);
        m_changedOnBothSides.add({ourName, what, theirs.name});
        Q_EMIT store.changedOnBothSides(ourName, what, theirs.name);
    }

    Untold<DocumentFolder::KeptAside> m_keptAside;
    Untold<DocumentFolder::ChangedOnBothSides> m_changedOnBothSides;
};

// Has `view` alert through `alerts` (which lives as long as it) of each of
// `store`'s notices, once each, also of those from while the tool was not
// shown; `keptAsideAlert(name, path)` words a version kept aside.
template <typename Store, typename Alerts, typename KeptAsideAlert>
void tellOutsideNotices(QObject* view, Store& store, Alerts& alerts, KeptAsideAlert keptAsideAlert)
{
    tellUntold(view, &store, &Store::changedOnBothSides, store.untoldChangedOnBothSides(),
               [&alerts](const DocumentFolder::ChangedOnBothSides& both) {
                   alerts.alert(Alert::changedOnBothSides(both.name, both.what, both.copyName));
               });
    tellUntold(view, &store, &Store::outsideVersionKeptAside, store.untoldKeptAside(),
               [&alerts, keptAsideAlert](const DocumentFolder::KeptAside& kept) {
                   alerts.alert(keptAsideAlert(kept.name, kept.path));
               });
}
