#pragma once

#include "canvas/CanvasDoc.h"

#include <QList>

// The eight demo items of "--canvas-demo", one of each kind, each with a
// fresh identifier.
QList<CanvasItem> canvasDemoItems();
