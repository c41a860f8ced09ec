#pragma once
// The host global method "MsgBox( m as String, b as Integer, t as String ) as
// Integer" that both programs register with their plug-in runtime: it shows
// qui::MsgBox and answers its button number. The plug-ins look it up by its
// declaration to show their error messages.

namespace qplugin {
class Runtime;
}

namespace qui {

inline constexpr const char* kHostMsgBoxDeclaration = "MsgBox( m as String, b as Integer, t as String ) as Integer";

// Registers the method once; a later call does nothing.
void RegisterHostMsgBox(qplugin::Runtime& runtime);

} // namespace qui
