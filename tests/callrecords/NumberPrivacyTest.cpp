#include "NumberPrivacy.h"

#include "TestFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvalo;

namespace {

// A record whose fields 3 and 4 hold `f3` and `f4` (each padded with "F"), all else "0".
std::array<std::uint8_t, RecordSize> RecordWith(std::string f3, std::string f4) {
    std::array<std::uint8_t, RecordSize> record;
    record.fill('0');
    f3.resize(RecordFields[2].length, 'F');
    f4.resize(RecordFields[3].length, 'F');
    std::copy(f3.begin(), f3.end(), record.begin() + RecordFields[2].offset);
    std::copy(f4.begin(), f4.end(), record.begin() + RecordFields[3].offset);
    return record;
}

std::string Field(const std::array<std::uint8_t, RecordSize>& record, int number) {
    const RecordField& field = RecordFields[number - 1];
    return {record.begin() + field.offset, record.begin() + field.offset + field.length};
}

std::shared_ptr<const PrivacyKey> Key(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(PrivacyKeySize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return std::make_shared<const PrivacyKey>(std::move(bytes));
}

void WriteFile(const std::string& path, std::size_t bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'k');
    ::chmod(path.c_str(), mode);
}

} // namespace

TEST(NumberPrivacyTest, MaskingKeepsTheFirstDigitsTheLengthAndThePadding) {
    struct Case {
        std::string f3, f4;
        std::size_t kept;
        std::string shown3, shown4;
    };
    const Case cases[] = {
        {"5185", "0070426951", 3, "518XFFFF", "007XXXXXXXFFFFF"},
        {"5185", "0070426951", 0, "XXXXFFFF", "XXXXXXXXXXFFFFF"},
        {"5185", "0070426951", 20, "5185FFFF", "0070426951FFFFF"},
        // A damaged field: its other characters are no digits and stay.
        {"12A45", "7 8-9", 1, "1XAXXFFF", "7 X-XFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        auto record = RecordWith(c.f3, c.f4);
        NumberHider hider(NumberPrivacy::Mask(c.kept));
        hider.Apply(record);
        EXPECT_EQ(Field(record, 3), c.shown3) << c.f3 << " keeping " << c.kept;
        EXPECT_EQ(Field(record, 4), c.shown4) << c.f4 << " keeping " << c.kept;
        EXPECT_EQ(Field(record, 2), "000");
        EXPECT_EQ(Field(record, 5), "0000");
    }
}

TEST(NumberPrivacyTest, TokensAreTheKeyedMacOfTheDigitsTheSameWhereverTheNumberStands) {
    auto first = RecordWith("5185", "81932860");
    auto second = RecordWith("81932860", "5185"); // the same numbers in the other fields
    NumberHider hider(NumberPrivacy::Tokenize(Key(1)));
    hider.Apply(first);
    NumberHider another(NumberPrivacy::Tokenize(Key(1)));
    another.Apply(second);

    EXPECT_EQ(Field(first, 3).substr(0, 4), Field(second, 4).substr(0, 4));
    EXPECT_EQ(Field(first, 4).substr(0, 8), Field(second, 3).substr(0, 8));
    EXPECT_EQ(Field(first, 3).substr(4), "FFFF");
    EXPECT_EQ(Field(first, 4).substr(8), "FFFFFFF");
    const std::string token = Field(first, 4).substr(0, 8);
    EXPECT_NE(token, "81932860");
    EXPECT_TRUE(
        std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }));

    // Each token from the MAC of its digits alone, as libcrypto's one-shot HMAC gives it: a
    // context started again under its key must give the same, call after call.
    const auto keyHeld = Key(1);
    const auto key = keyHeld->Bytes();
    for (const std::string digits : {"5185", "81932860", "0", "123456789012345"}) {
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(digits.data()), digits.size(), mac, &size);
        std::string expected;
        for (unsigned int i = 0; i < size && expected.size() < digits.size(); ++i) {
            if (mac[i] < 250)
                expected.push_back(static_cast<char>('0' + mac[i] % 10));
        }
        EXPECT_EQ(hider.Token(digits), expected) << digits;
    }

    NumberHider otherKey(NumberPrivacy::Tokenize(Key(2)));
    EXPECT_NE(otherKey.Token("81932860"), hider.Token("81932860"));
}

TEST(NumberPrivacyTest, KeyFilesThatCannotServeAreRefusedWithTheirReason) {
    testing_support::TempDir dir;
    WriteFile(dir / "good", 32, 0600);
    WriteFile(dir / "long", 64, 0400);
    WriteFile(dir / "group", 32, 0640);
    WriteFile(dir / "others", 32, 0604);
    WriteFile(dir / "short", 31, 0600);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(ReadKeyFile(dir / "good")->Bytes().size(), 32u);
    EXPECT_EQ(ReadKeyFile(dir / "long")->Bytes().size(), 64u);

    const struct {
        const char* name;
        const char* reason;
    } refusals[] = {
        {"missing", "No such file or directory"},
        {"group", "can be read by group or others"},
        {"others", "can be read by group or others"},
        {"short", "holds 31 bytes"},
        {"folder", "not a regular file"},
    };
    for (const auto& refusal : refusals) {
        try {
            (void)ReadKeyFile(dir / refusal.name);
            ADD_FAILURE() << refusal.name << " was taken";
        } catch (const KeyFileError& error) {
            EXPECT_NE(std::string(error.what()).find(refusal.reason), std::string::npos)
                << error.what();
        }
    }
}

TEST(NumberPrivacyTest, ANewKeyIsPrivateRandomAndNeverReplacesAFile) {
    testing_support::TempDir dir;
    const mode_t oldMask = ::umask(0);
    WriteNewKeyFile(dir / "one");
    ::umask(oldMask);
    WriteNewKeyFile(dir / "two");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "one").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    const auto one = ReadKeyFile(dir / "one");
    const auto two = ReadKeyFile(dir / "two");
    EXPECT_FALSE(std::ranges::equal(one->Bytes(), two->Bytes()));

    WriteFile(dir / "kept", 5, 0644);
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
    for (const char* existing : {"kept", "link"})
        EXPECT_THROW(WriteNewKeyFile(dir / existing), KeyFileError) << existing;
    EXPECT_EQ(std::filesystem::file_size(dir / "kept"), 5u);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}
