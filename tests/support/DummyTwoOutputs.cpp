#include "tests/support/DummyTwoOutputs.h"

#include <string>
#include <vector>

namespace testsupport {

QString DummyTwoOutputs::missing()
{
    return QString::fromStdString(DummyXServer::missing());
}

DummyTwoOutputs::DummyTwoOutputs(QSize left, QSize right, int timeoutMs) : mServer(timeoutMs)
{
    if (mServer.display().empty()) {
        mFailure = QString::fromStdString(mServer.failure());
        return;
    }
    mDisplay = QString::fromStdString(mServer.display());
    // DUMMY0 shows a mode from the start, at (0, 0); it keeps its place.
    if (!mServer.turnOn("DUMMY0", left.width(), left.height(), "")) {
        mFailure = QStringLiteral("DUMMY0 could not be given a %1x%2 mode").arg(left.width()).arg(left.height());
        mDisplay.clear();
        return;
    }
    if (!mServer.turnOn("DUMMY1", right.width(), right.height(), "DUMMY0")) {
        mFailure = QStringLiteral("DUMMY1 could not be given a %1x%2 mode right of DUMMY0")
                       .arg(right.width())
                       .arg(right.height());
        mDisplay.clear();
        return;
    }
    if (!makePrimary(QStringLiteral("DUMMY0"))) {
        mDisplay.clear();
        return;
    }
    // The driver tells an output's connection only when the outputs are probed
    // (a full query of the screen's resources), and programs that ask for the
    // current resources alone would see the second output as unplugged: probed once
    // more here, after the last change, as a desktop's display settings do.
    if (!query().contains(QStringLiteral("DUMMY1 connected"))) {
        mFailure = QStringLiteral("DUMMY1 is not connected after it was given a mode");
        mDisplay.clear();
    }
}

bool DummyTwoOutputs::turnOn(const QString& output, QSize size, const QString& rightOf)
{
    if (mServer.turnOn(output.toStdString(), size.width(), size.height(), rightOf.toStdString()))
        return true;
    mFailure = QStringLiteral("%1 could not be given a %2x%3 mode right of %4")
                   .arg(output)
                   .arg(size.width())
                   .arg(size.height())
                   .arg(rightOf);
    return false;
}

QString DummyTwoOutputs::query()
{
    std::string output;
    if (!mServer.xrandr({"--query"}, &output))
        return {};
    return QString::fromStdString(output);
}

bool DummyTwoOutputs::xrandr(const QStringList& arguments)
{
    std::vector<std::string> words;
    for (const QString& a : arguments)
        words.push_back(a.toStdString());
    std::string output;
    if (!mServer.xrandr(words, &output)) {
        mFailure = QStringLiteral("xrandr %1 failed or did not end within 10 s: %2")
                       .arg(arguments.join(QLatin1Char(' ')), QString::fromStdString(output));
        return false;
    }
    return true;
}

} // namespace testsupport
