// The start-up hand-off file: its fields, its failures and its deletion.
#include "analysis/wizard/StartupHandOff.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using wizard::ParseStartupHandOff;

TEST(StartupHandOff, FieldsAreTakenInOrderUntilTheFirstMissingOne)
{
    const struct {
        const char* text;
        std::optional<int> left, top;
        std::optional<QString> name;
        std::optional<std::int64_t> mode;
        bool reselect;
    } cases[] = {
        {"100,50,Studio 27,3", 100, 50, QString("Studio 27"), 3, true},
        {"  100,50,Studio 27,3\n", 100, 50, QString("Studio 27"), 3, true},
        {"100,50", 100, 50, std::nullopt, std::nullopt, false},
        {"100,50,Studio 27", 100, 50, QString("Studio 27"), std::nullopt, false},
        {"no comma at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"1,2,N,9", 1, 2, QString("N"), 0, true},
        {"1,2,N,-2", 1, 2, QString("N"), 0, true},
        {"1,2,N,3.7", 1, 2, QString("N"), 3, true},
        {"1,2,N,6,extra,fields", 1, 2, QString("N"), 6, true},
        // Fields are not trimmed one by one; a field that is no number counts as 0.
        {"7.9 , x , N ,2", 7, 0, QString(" N "), 2, true},
        {"-12.5,abc,,5", -12, 0, QString(""), 5, true},
        // A name with a comma cannot be handed over: its rest is read as field 4.
        {"1,2,Studio, 27 inch", 1, 2, QString("Studio"), 0, true},
        {"99999999999,-99999999999,N,1", 2147483647, -2147483648, QString("N"), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const wizard::StartupHandOff h = ParseStartupHandOff(QString::fromUtf8(c.text));
        EXPECT_EQ(h.left, c.left);
        EXPECT_EQ(h.top, c.top);
        EXPECT_EQ(h.displayName, c.name);
        EXPECT_EQ(h.sensorMode, c.mode);
        EXPECT_EQ(h.reselectBacklight, c.reselect);
    }
}

TEST(StartupHandOff, TheFileIsDeletedOnceReadWhateverItHolds)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("tarsel_startup").toStdString();
    EXPECT_FALSE(wizard::TakeStartupHandOff(path).has_value()) << "no file";

    const struct {
        QByteArray content;
        bool takesLeft;
    } cases[] = {
        {"100,50,Name,3", true},
        {"\xff\xfe garbage without comma", false},
        {QByteArray(10000, ','), false}, // far too long for a hand-off: nothing taken
    };
    for (const auto& c : cases) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        const auto handOff = wizard::TakeStartupHandOff(path);
        ASSERT_TRUE(handOff.has_value());
        EXPECT_EQ(handOff->left.has_value(), c.takesLeft);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }

    // A folder of that name is no hand-off and stays.
    ASSERT_TRUE(QDir(dir.path()).mkdir("tarsel_startup"));
    const auto handOff = wizard::TakeStartupHandOff(path);
    ASSERT_TRUE(handOff.has_value());
    EXPECT_FALSE(handOff->left.has_value());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path)).isDir());
}
