#include "shared/xml/CaseBlindDictionary.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdint>
#include <optional>

namespace {

using Dictionary = quello::CaseBlindDictionary<int>;

QString keysOf(const Dictionary& dictionary)
{
    QStringList keys;
    for (const auto& [key, value] : dictionary)
        keys << key + QLatin1Char('=') + QString::number(value);
    return keys.join(QLatin1Char(' '));
}

TEST(CaseBlindDictionary, KeepsTheFirstSpellingAndPlaceAndTheLastValue)
{
    Dictionary dictionary;
    dictionary.set(QStringLiteral("Version"), 1);
    dictionary.set(QStringLiteral("meas"), 2);
    dictionary.set(QStringLiteral("VERSION"), 3);
    dictionary.set(QStringLiteral("title"), 4);
    dictionary.set(QStringLiteral("Meas"), 5);
    EXPECT_EQ(keysOf(dictionary), "Version=3 meas=5 title=4");
    EXPECT_EQ(dictionary.size(), 3u);

    EXPECT_TRUE(dictionary.contains(QStringLiteral("vErSiOn")));
    EXPECT_EQ(dictionary.get(QStringLiteral("MEAS")), 5);
    EXPECT_EQ(dictionary.get(QStringLiteral("meas1")), std::nullopt);
    EXPECT_EQ(dictionary.value(QStringLiteral("TITLE"), -1), 4);
    EXPECT_EQ(dictionary.value(QStringLiteral("missing"), -1), -1);
    EXPECT_EQ(dictionary.value(QStringLiteral("missing")), 0);
    EXPECT_FALSE(dictionary.contains(QString()));
    dictionary.set(QString(), 6);
    EXPECT_EQ(dictionary.get(QStringLiteral("")), 6);
}

// A few keys are searched along the list, many through the index: both ways
// must find the same keys after removals.
TEST(CaseBlindDictionary, RemovingAKeyKeepsTheOrderAndTheLookUpsOfTheRest)
{
    for (const int count : {6, 40, 1000}) {
        Dictionary dictionary;
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            dictionary.set(QStringLiteral("k%1").arg(i), i);
            if (i != 1 && i != count - 1)
                expected << QStringLiteral("k%1=%1").arg(i);
        }
        EXPECT_TRUE(dictionary.remove(QStringLiteral("K1"))) << count;
        EXPECT_FALSE(dictionary.remove(QStringLiteral("k1"))) << count;
        EXPECT_TRUE(dictionary.remove(QStringLiteral("k%1").arg(count - 1))) << count;
        EXPECT_EQ(keysOf(dictionary), expected.join(QLatin1Char(' '))) << count;
        // Every key after the removed one is still found at its new place.
        for (int i = 0; i < count; ++i) {
            const bool kept = i != 1 && i != count - 1;
            EXPECT_EQ(dictionary.get(QStringLiteral("K%1").arg(i)), kept ? std::optional<int>(i) : std::nullopt)
                << count << " keys, k" << i;
        }

        // A removed key comes back at the end, in its new spelling.
        dictionary.set(QStringLiteral("K1"), 10);
        dictionary.set(QStringLiteral("k3"), 30);
        expected.replace(2, QStringLiteral("k3=30"));
        expected << QStringLiteral("K1=10");
        EXPECT_EQ(keysOf(dictionary), expected.join(QLatin1Char(' '))) << count;

        Dictionary copy = dictionary;
        dictionary.clear();
        EXPECT_TRUE(dictionary.empty());
        EXPECT_FALSE(dictionary.contains(QStringLiteral("k0")));
        dictionary.set(QStringLiteral("k0"), 7);
        EXPECT_EQ(keysOf(dictionary), "k0=7");
        EXPECT_EQ(copy.get(QStringLiteral("k1")), 10) << count;
        EXPECT_EQ(copy.size(), static_cast<std::size_t>(count - 1)) << count;
    }
}

TEST(CaseBlindDictionary, TryEmplaceEntersOnceAndReservingKeepsEveryKey)
{
    quello::CaseBlindDictionary<std::int64_t> counts;
    counts.reserve(3);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 100; ++i) {
            const auto [count, added] = counts.tryEmplace(QStringLiteral("Name%1").arg(i), 0);
            EXPECT_EQ(added, round == 0) << i;
            ++*count;
        }
    counts.reserve(5000);
    ASSERT_EQ(counts.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(counts.get(QStringLiteral("NAME%1").arg(i)), 3) << i;
    EXPECT_EQ(counts.entries().front().first, "Name0");
    EXPECT_EQ(counts.entries().back().first, "Name99");
}

// Keys are the same key exactly when the framework's case-blind comparison says
// so, beyond ASCII too: the index must never find a key that the comparison
// tells apart, nor miss one it takes for equal.
TEST(CaseBlindDictionary, AgreesWithTheCaseBlindComparisonOnEveryPair)
{
    const QStringList keys = {
        QStringLiteral("meas"),
        QStringLiteral("MEAS"),
        QStringLiteral("meas "),
        QStringLiteral("mea"),
        QString::fromUtf8("\xC3\x84rger"),             // Ärger
        QString::fromUtf8("\xC3\xA4RGER"),             // äRGER
        QString::fromUtf8("\xCE\xA3\xCE\xB9\xCF\x82"), // Σις, final sigma
        QString::fromUtf8("\xCF\x83\xCE\xB9\xCF\x83"), // σισ
        QString::fromUtf8("\xCE\xA3\xCE\x99\xCE\xA3"), // ΣΙΣ
        QString::fromUtf8("\xE2\x84\xAA"),             // Kelvin sign
        QStringLiteral("k"),
        QStringLiteral("K"),
        QString::fromUtf8("\xC3\x9F"), // sharp s
        QStringLiteral("ss"),
        QString::fromUtf8("\xC7\x85"), // Dž as one letter, title case
        QString::fromUtf8("\xC7\x86"),
        QString::fromUtf8("\xC7\x84"),
        QString::fromUtf8("\xC4\xB0"), // I with dot above
        QStringLiteral("i"),
        QString::fromUtf8("\xF0\x90\x90\x80x"), // Deseret capital long I
        QString::fromUtf8("\xF0\x90\x90\xA8X"), // its small letter
        QString::fromUtf8("\xF0\x90\x90\xA9x"),
        QString(QChar(0xD801)) + QChar(0x0041), // a lone high surrogate
        QString(QChar(0xD801)) + QChar(0x0061),
        QString(QChar(0xDC00)),
        QString(),
    };
    // Alone (searched along the list) and among many others (through the index).
    for (const int others : {0, 64}) {
        for (const QString& stored : keys) {
            Dictionary dictionary;
            for (int i = 0; i < others; ++i)
                dictionary.set(QStringLiteral("other %1").arg(i), 0);
            dictionary.set(stored, 1);
            for (const QString& asked : keys) {
                const bool same = stored.compare(asked, Qt::CaseInsensitive) == 0;
                EXPECT_EQ(dictionary.value(asked, 0) == 1, same)
                    << "stored " << stored.toStdString() << ", asked " << asked.toStdString() << ", " << others
                    << " other keys";
            }
        }
    }
}

} // namespace
