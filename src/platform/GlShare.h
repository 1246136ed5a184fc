#pragma once

// The OpenGL context the web engine shares its pictures through.
//
// Qt makes that context while the application starts, whenever the web
// engine's library is loaded (the engine's start-up step asks for it). On a
// machine without a GPU driver of its own, making any OpenGL context loads
// Mesa's software renderer and the LLVM compiler behind it, some 50 MB kept
// for the whole run, though most runs never show a web page. So the context
// is deferred: `defer()` before the application object exists, and
// `ensure()` before the first web view is made.
namespace GlShare {

// Stands an empty context in for the shared one, so neither Qt nor the web
// engine makes it at start-up. Call before the application object is made.
void defer();

// Makes the deferred context for real (once) and tells Qt's OpenGL widgets to
// share with it. Does nothing when nothing was deferred (the context was made
// at start-up, as in tests that build a web view directly). Returns whether a
// usable shared context exists now.
bool ensure();

// Whether the shared context is still only a stand-in.
bool deferred();

} // namespace GlShare
