#pragma once
// A context of the engine that imports the templates, in which C++ names what only they declare
// (a popup's overlay, a control's attached tool tip): the window's own files import no templates
// at start, and a file that does may name them otherwise. Made once per engine, at the first such
// use; the scope is a named child of the engine, so a lookup finds it only while it lives.

class QQmlContext;
class QQmlEngine;

namespace tesk::desktop {

QQmlContext* templatesContext(QQmlEngine* engine);

} // namespace tesk::desktop
