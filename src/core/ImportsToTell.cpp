/*
 * Queues an incomplete import's outcome before signalling, so listeners find it.
 */
#include "core/ImportsToTell.h"

ImportOutcome ImportsToTell::keep(ImportOutcome outcome)
{
    if (outcome != ImportOutcome::imported) {
        m_untold.add(outcome);
        Q_EMIT kept();
    }
    return outcome;
}
