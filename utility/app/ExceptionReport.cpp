// The exception report: the one way the utility tells about a failure nobody
// handled, with the two location numbers of the place that caught it.
#include "utility/app/UtilityApp.h"

#include "shared/texts/TextCatalogue.h"
#include "shared/ui/ExceptionData.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/RuntimeException.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

namespace {

QString ThreeDigits(std::int64_t n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

} // namespace

QString UtilityApp::ExceptionReportText(const std::exception& error, std::int64_t moduleNumber,
                                        std::int64_t methodNumber) const
{
    std::int64_t code = 0;
    QString kind;
    qui::GetExceptionData(error, code, kind);
    const auto* runtime = dynamic_cast<const qui::RuntimeException*>(&error);
    QStringList lines;
    lines << quello::texts::FillAll(UtilityStrings::kErrExceptionNumber(), {{QStringLiteral("{appname}"), fAppName}});
    lines << kind;
    lines << QStringLiteral("Error = ") + QString::number(runtime != nullptr ? runtime->errorNumber() : 0);
    lines << QStringLiteral("Message = ") + QString::fromUtf8(error.what());
    lines << QLatin1Char('[') + ThreeDigits(moduleNumber) + QLatin1Char(':') + ThreeDigits(methodNumber) +
                 QLatin1Char(']');
    lines << QString();
    lines << QStringLiteral("Stack");
    if (runtime != nullptr) {
        // Innermost frame first, as a call stack reads.
        const std::vector<std::string>& frames = runtime->stack();
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            lines << QString::fromStdString(*it);
    }
    return lines.join(QLatin1Char('\n'));
}

void UtilityApp::HandleExceptionByCode(const std::exception& error, std::int64_t moduleNumber,
                                       std::int64_t methodNumber, bool)
{
    const QString text = ExceptionReportText(error, moduleNumber, methodNumber);
    DoActivate();
    qui::MsgBox(text, 0, Utils::GetApplicationName() + QLatin1Char(' ') + Utils::GetApplicationVersion());
    // The program cannot go on after an unexpected failure; it ends with a failure status.
    RequestQuit(1);
}
