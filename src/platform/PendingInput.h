#pragma once

// What the user did just before the run is asked to end (keys, clicks, a
// paste still waiting in the display's queue) is the user's as much as what
// was already handled: a quit by signal handles it first, so the quit's
// writes hold it.
namespace PendingInput {

// Fetches every event the display has sent so far and handles everything
// waiting, until nothing is left or `limitMs` has passed. Socket notifiers
// wait (the signal that asked for the quit among them).
void handle(int limitMs);

} // namespace PendingInput
