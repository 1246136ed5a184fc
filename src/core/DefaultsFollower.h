#pragma once

class Defaults;

// Makes a preferences suite take another program's writes of its file the
// way the documents do: only once whole (SettledFile), merged key by key with
// ours (mergedByKey), our changes waiting in memory meanwhile, and what still
// waits written when the run ends.
void followOutsideWrites(Defaults& defaults);
