// A test program like any other, built on the same main, that says which runtime
// folder the toolkit takes in it. Not a test of its own: TestMainTest starts it
// with the runtime folders callers give.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdio>

// The main's extra variables: none.
extern const char* const quelloTestEnvironment;
const char* const quelloTestEnvironment = "";

TEST(RuntimeFolderProbe, SaysTheToolkitsRuntimeFolder)
{
    int argc = 1;
    char name[] = "runtime_folder_probe";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(folder.isEmpty()) << "the toolkit has no runtime folder";
    std::printf("runtime folder: %s\n", folder.toLocal8Bit().constData());
}
