#pragma once
// What kind of X server the programs run on. Both programs draw through the X
// server and read the displays through its RandR extension; on a Wayland desktop
// that server is Xwayland, whose RandR gamma call keeps the table to itself and
// sends nothing to the compositor, which owns the display's curves there.

#include <memory>
#include <string>

namespace qdisplay {

class XConnection;

// Why no X server can be had at the named display ("" = $DISPLAY), in words; ""
// when one answers. The connection it answered on goes to *answered where that is
// given (null otherwise): the caller keeps it while another connects.
std::string xServerProblem(const std::string& xDisplayName = {}, std::unique_ptr<XConnection>* answered = nullptr);

// Whether the named X server ("" = $DISPLAY) is Xwayland: it offers the XWAYLAND
// extension or names its outputs XWAYLAND<n>. False when it cannot be opened.
bool isXwayland(const std::string& xDisplayName = {});

// Whether curves loaded into the process's display services never reach the
// screen: the real displays, served by Xwayland. Asked once per process.
bool compositorOwnsCurves();

} // namespace qdisplay
