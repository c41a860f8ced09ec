// A test program like any other, built on the same main, that says which runtime
// folder the toolkit takes in it and leaves a file there, as the tests' locks and
// sockets do. Not a test of its own: TestMainTest starts it with the runtime folders
// callers give.
#include <gtest/gtest.h>

#include <QFile>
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
    QFile lock(folder + QStringLiteral("/probe.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly)) << lock.errorString().toStdString();
    std::printf("runtime folder: %s\n", folder.toLocal8Bit().constData());
}
