#pragma once
// The name a program goes by in its settings files and folders, derived from its
// executable's display name. Both programs derive it the same way; the
// display-analysis program then also drops its short word.

#include <QString>

namespace quello {

// The display name of the running program's executable file.
QString ExecutableDisplayName();

// The name without its extension: the "."-separated fields except the last, run
// together without the dots ("A.B.app" gives "AB"); a name without "." stays whole.
QString NameWithoutExtension(const QString& displayName);

} // namespace quello
