#pragma once
// The two programs' icons, drawn by the programs' own code: every window of a
// program carries its program's icon (the title bar's and the task manager's
// picture), and the installation writes the same pictures into the desktop's icon
// theme for the programs' desktop entries (make_program_icons).

#include <QIcon>
#include <QImage>
#include <QString>

namespace qui {

enum class Program { Tarsel, Utility };

// The icon's name in the desktop's icon theme, and that of the desktop entry.
QString programIconName(Program program);

// The picture at size × size pixels, on a transparent ground.
QImage programIconImage(Program program, int size);

// The picture at the sizes title bars and task managers ask for.
QIcon programIcon(Program program);

// The sizes written into the icon theme (hicolor/NxN/apps).
inline constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

} // namespace qui
