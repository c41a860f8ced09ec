/*
 * Tests how a monitor's make, model and sensor mode are looked up in an enciphered XML list. The
 * fixture stores the key as hex text in one file, and each test enciphers its own XML into a
 * second file beside it. A test then asks for an entry by ids, by device id or through a display's
 * stored record, and compares the answer and the messages raised. The environment variable for the
 * key is cleared before each test and put back afterwards, so the key file decides unless a test
 * sets the variable.
 */
#include "analysis/displays/MonitorList.h"

#include "tests/shared/displays/FakeDisplays.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using displays_test::DatabaseFixture;
using displays_test::FakeDisplay;

// The tests' own key; the program has none built in.
const QByteArray kKey = QByteArray::fromHex("8c1f5e02a9d34b7760e1c4f8923a0b5d");

// AES-128 in CFB mode needs no padding, so the result is as long as the plain text. OpenSSL reads
// the key and the vector through bare pointers, so each must hold 16 bytes.
QByteArray encipher(const QByteArray& key, const QByteArray& iv, const QByteArray& plain)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The 32 spare bytes only give the cipher calls room; truncate cuts the array back to the
    // bytes written.
    QByteArray out(plain.size() + 32, '\0');
    int written = 0, last = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptInit_ex(context, EVP_aes_128_cfb128(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(context, o, &written, reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(context, o + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.truncate(written + last);
    return out;
}

// Gives each test a key file and a known environment, with helpers to write a list and query it.
class DisplaysMonitorList : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // qgetenv returns an empty array both for an unset variable and for an empty one, so this
        // flag is what lets TearDown tell them apart.
        mHadVariable = qEnvironmentVariableIsSet(MonitorList::kKeyVariable);
        mSavedVariable = qgetenv(MonitorList::kKeyVariable);
        qunsetenv(MonitorList::kKeyVariable);
        // The key is written as 32 hex digits and a newline, so the lookups that succeed also show
        // that this text form is accepted.
        WriteFile(common() + "/spectrum.key", kKey.toHex() + "\n");
    }

    void TearDown() override
    {
        if (mHadVariable)
            qputenv(MonitorList::kKeyVariable, mSavedVariable);
        else
            qunsetenv(MonitorList::kKeyVariable);
        DatabaseFixture::TearDown();
    }

    QString common() const { return ConfigHome() + "/Veltrano/Common"; }

    // The list enciphered with the key, behind a fresh initialization vector.
    void writeList(const QByteArray& xml, const QByteArray& key = kKey)
    {
        // The vector goes in front of the ciphertext in the file, where the reader needs it to
        // decipher the rest.
        QByteArray iv(16, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16);
        WriteFile(common() + "/spectrum", iv + encipher(key, iv, xml));
    }

    static std::int64_t lookup(const QString& deviceId, const QString& vid, const QString& pid, QString* make = nullptr,
                               QString* model = nullptr)
    {
        // Both texts start out as "stale", so a test that expects an empty make or model also
        // proves that Lookup cleared it.
        QString m1 = "stale", m2 = "stale";
        const std::int64_t mode = MonitorList::Lookup(deviceId, vid, pid, m1, m2);
        if (make)
            *make = m1;
        if (model)
            *model = m2;
        return mode;
    }

private:
    bool mHadVariable = false;
    QByteArray mSavedVariable;
};

TEST_F(DisplaysMonitorList, IdTexts)
{
    // 1552 is 6 * 256 + 16, hex 610, padded to four digits. Four is a minimum width: 65536 keeps
    // its five digits below.
    EXPECT_EQ(MonitorList::Hex4(1552), "0610");
    EXPECT_EQ(MonitorList::Hex4(0), "0000");
    EXPECT_EQ(MonitorList::Hex4(4268), "10AC");
    EXPECT_EQ(MonitorList::Hex4(65536), "10000");

    platform.add(3, "A", 0x10ac, 0xa0b);
    QString vid = "keep", pid = "keep";
    // No display 4 was added, so the call answers 1 and leaves the caller's texts alone; 0 means
    // they were filled in.
    EXPECT_EQ(MonitorList::GetMonitorVIDPID(4, vid, pid), 1);
    EXPECT_EQ(vid, "keep");
    EXPECT_EQ(MonitorList::GetMonitorVIDPID(3, vid, pid), 0);
    EXPECT_EQ(vid, "10AC");
    EXPECT_EQ(pid, "0A0B");
    // After the reset even display 3, found a moment ago, answers 1.
    platform.displays.reset();
    EXPECT_EQ(MonitorList::GetMonitorVIDPID(3, vid, pid), 1);
}

TEST_F(DisplaysMonitorList, FindsTheFirstMatchingEntryThroughTheEncipheredList)
{
    // The entries differ in one respect each: ids missing, lower case, a repeated PID, a second
    // entry with the same ids, and sensor modes that are fractional, negative, no number or
    // absent.
    writeList("<?xml version=\"1.0\" encoding=\"UTF-8\"?><List>"
              "<Display><Make>Early</Make><Model>M0</Model><SensorMode>9</SensorMode><VID>AAAA</VID></Display>"
              "<Display><VID>10AC</VID><Make>No PID</Make></Display>"
              "<Display><MacID>x</MacID><VID>10ac</VID><PID>a0b</PID><PID>A0B</PID><Make>Dell</Make>"
              "<Model>U2720Q</Model><Type>LCD</Type><SensorMode>3.9</SensorMode></Display>"
              "<Display><VID>10AC</VID><PID>A0B</PID><Make>Second</Make><SensorMode>1</SensorMode></Display>"
              "<Display><VID>0610</VID><PID>0001</PID><Make>Apple</Make><SensorMode>-2.5</SensorMode></Display>"
              "<Display><VID>0610</VID><PID>0002</PID><SensorMode>abc</SensorMode></Display>"
              "<Display><VID>0610</VID><PID>0003</PID><Make>Apple</Make></Display>"
              "</List>");
    QString make, model;
    // Ids compare without regard to letter case; of two entries the first answers.
    EXPECT_EQ(lookup("", "10AC", "A0B", &make, &model), 3);
    EXPECT_EQ(make, "Dell");
    EXPECT_EQ(model, "U2720Q");
    // The fraction is cut off towards zero: 3.9 gave 3 above, and -2.5 gives -2 where rounding
    // down would give -3.
    EXPECT_EQ(lookup("", "0610", "0001"), -2);
    EXPECT_EQ(lookup("", "0610", "0002", &make, &model), 0);
    EXPECT_EQ(make, "");
    // An entry without "SensorMode" answers 0, and nothing of the earlier entries stays.
    EXPECT_EQ(lookup("", "0610", "0003", &make, &model), 0);
    EXPECT_EQ(make, "Apple");
    EXPECT_EQ(model, "");
    // The AAAA entry has no PID, and an empty PID in the query does not match it. The failed
    // lookup still empties make and model.
    EXPECT_EQ(lookup("", "AAAA", "", &make, &model), -1);
    EXPECT_EQ(make, "");
    EXPECT_EQ(model, "");
    EXPECT_TRUE(messages.empty());
}

TEST_F(DisplaysMonitorList, LooksDeviceIdsUpThroughTheCodeTable)
{
    // A device id splits into a three-letter code and the PID: ABC1234 finds the row ABC/0610/X,
    // which gives VID 0610, and 1234 is the PID. The other rows lack a code, a VID or the slash.
    writeList("<L><VIDbyDevID><i>ABC/0610/X</i><i>DEF/</i><i>/0611</i><i>GHI</i></VIDbyDevID>"
              "<Display><VID>0610</VID><PID>1234</PID><SensorMode>4</SensorMode></Display></L>");
    EXPECT_EQ(lookup("ABC1234", "", ""), 4);
    // DEF has a row but no VID in it, and XYZ has no row; both answer -1 without a message.
    EXPECT_EQ(lookup("DEF1234", "", ""), -1);
    EXPECT_EQ(lookup("XYZ1234", "", ""), -1);
    EXPECT_TRUE(messages.empty());

    // Here the entry stands before the table, and the lookup ends with a message besides the -1.
    writeList("<L><Display><VID>0610</VID><PID>1234</PID></Display><VIDbyDevID><i>ABC/0610</i></VIDbyDevID></L>");
    EXPECT_EQ(lookup("ABC1234", "", ""), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "NilObject Exception");
}

TEST_F(DisplaysMonitorList, FailuresAnswerMinusOne)
{
    // No list file at all.
    EXPECT_EQ(lookup("", "0610", "0001"), -1);

    // A list of exactly 16 bytes, and one shorter than that.
    WriteFile(common() + "/spectrum", QByteArray(16, 'v'));
    // Sixteen bytes are a whole initialization vector with no ciphertext behind it.
    EXPECT_EQ(lookup("", "0610", "0001"), -1);
    WriteFile(common() + "/spectrum", QByteArray(5, 'v'));
    EXPECT_EQ(lookup("", "0610", "0001"), -1);
    EXPECT_TRUE(messages.empty());

    const QByteArray list = "<L><Display><VID>0610</VID><PID>0001</PID><SensorMode>2</SensorMode></Display></L>";
    // Enciphered with another key: what comes out is no XML.
    writeList(list, QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(lookup("", "0610", "0001"), -1);
    // Not well-formed.
    writeList("<L><Display>");
    EXPECT_EQ(lookup("", "0610", "0001"), -1);
    // Entities are never expanded.
    writeList("<?xml version=\"1.0\"?><!DOCTYPE L [<!ENTITY v \"0610\">]><L><Display><VID>&v;</VID></Display></L>");
    // This entry has no PID, so -1 alone would prove little; the third message counted below shows
    // that the document itself was refused.
    EXPECT_EQ(lookup("", "0610", ""), -1);
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& message : messages)
        EXPECT_EQ(message.text, "XML Exception");

    // No key set: the list can't be read.
    writeList(list);
    // The list stays intact and readable, so the -1 that follows comes from the missing key alone.
    QFile::remove(common() + "/spectrum.key");
    EXPECT_EQ(lookup("", "0610", "0001"), -1);
    // The key from the environment.
    qputenv(MonitorList::kKeyVariable, kKey.toHex());
    EXPECT_EQ(lookup("", "0610", "0001"), 2);
    // The key file is still gone, so a malformed variable leaves no other key to fall back on.
    qputenv(MonitorList::kKeyVariable, "too short");
    EXPECT_EQ(lookup("", "0610", "0001"), -1);
}

TEST_F(DisplaysMonitorList, SensorModeOfADisplayUsesItsStoredIds)
{
    writeList("<L><Display><VID>0610</VID><PID>9C2A</PID><SensorMode>5</SensorMode></Display></L>");
    FakeDisplay display;
    EXPECT_EQ(MonitorList::SensorMode(display), -1); // no record
    // The record is built by hand: a slot in the array, the count, and the index that ties the
    // display to the slot. All three come before SetValue, which stores into that record.
    DisplayInfo::DisplayInfoDB.emplace_back();
    DisplayInfo::numRecords = 1;
    display.SetProperty("mDI_Index", 0);
    DisplayInfo::SetValue(display, "VID", "0610");
    // Lower case on purpose: the stored 9c2a has to match 9C2A in the list.
    DisplayInfo::SetValue(display, "PID", "9c2a");
    EXPECT_EQ(MonitorList::SensorMode(display), 5);
}

} // namespace
