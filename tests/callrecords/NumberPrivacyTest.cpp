/*
 * Checks the two ways of hiding the numbers in fields 3 and 4 of a record, masking and tokens, and
 * the key files that tokens depend on. A NumberHider is built from a NumberPrivacy setting and
 * changes records in place, singly or by whole blocks. Tokens are tested from the bottom up: first
 * the Ff1 cipher against published samples, then the derived cipher key and the tokens themselves,
 * then the block path against the record path. The key file tests cover reading, refusal and
 * creation.
 */
#include "NumberPrivacy.h"

#include "TestFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvalo;

namespace {

// A record whose fields 3 and 4 hold `f3` and `f4` (each padded with "F"), all else "0".
std::array<std::uint8_t, RecordSize> RecordWith(std::string f3, std::string f4) {
    std::array<std::uint8_t, RecordSize> record;
    record.fill('0');
    // Field numbers count from 1 and RecordFields from 0, so field 3 is entry 2. resize pads short
    // text with "F" and would cut text longer than the field, so the copy stays inside it.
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

// Gives the same key for the same seed, so two hiders can be built from equal keys held in
// separate objects. Seed 1 starts at byte 31 and seed 2 at 62.
std::shared_ptr<const PrivacyKey> Key(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(PrivacyKeySize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return std::make_shared<const PrivacyKey>(std::move(bytes));
}

void WriteFile(const std::string& path, std::size_t bytes, mode_t mode) {
    // The stream is a temporary, so the file is written and closed before chmod runs. The mode is
    // set by chmod because the umask would limit the one given at creation.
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
    // The count is of digits kept from the left: "5185" keeping 3 becomes "518X". Zero masks every
    // digit, and a count beyond the number's length leaves it whole. In "12A45" keeping 1, the
    // digits 2, 4 and 5 become X while A stays.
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
        // Fields 2 and 5 lie on either side of the two number fields, so a write past their bounds
        // would show here.
        EXPECT_EQ(Field(record, 2), "000");
        EXPECT_EQ(Field(record, 5), "0000");
    }
}

TEST(Ff1Test, TheNistSamplesEncryptAndDecrypt) {
    // NIST's published FF1 samples: AES-128, -192 and -256, radix 10 and 36, with and without a
    // tweak.
    const std::string key = "2B7E151628AED2A6ABF7158809CF4F3CEF4359D8D580AA4F7F036D6F04FC6A94";
    const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
    struct Sample {
        std::size_t keyBytes;
        unsigned radix;
        std::string tweak, plain, cipher;
    };
    const Sample samples[] = {
        {16, 10, "", "0123456789", "2433477484"},
        {16, 10, "39383736353433323130", "0123456789", "6124200773"},
        {16, 36, "3737373770717273373737", "0123456789abcdefghi", "a9tv40mll9kdu509eum"},
        {24, 10, "", "0123456789", "2830668132"},
        {24, 10, "39383736353433323130", "0123456789", "2496655549"},
        {24, 36, "3737373770717273373737", "0123456789abcdefghi", "xbj3kv35jrawxv32ysr"},
        {32, 10, "", "0123456789", "6657667009"},
        {32, 10, "39383736353433323130", "0123456789", "1001623463"},
        {32, 36, "3737373770717273373737", "0123456789abcdefghi", "xs8a0azh2avyalyzuwd"},
    };
    const auto bytes = [](const std::string& hex) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return out;
    };
    // A numeral is the character's place in the alphabet: '7' gives 7 and 'a' gives 10. Radix 10
    // samples use just the first ten places.
    const auto numerals = [&](const std::string& text) {
        std::vector<std::uint16_t> out;
        for (const char c : text)
            out.push_back(static_cast<std::uint16_t>(alphabet.find(c)));
        return out;
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.cipher);
        // The bytes need a named vector, since the span passed to Ff1 refers to them and does not
        // own them.
        const std::vector<std::uint8_t> keyBytes = bytes(key);
        Ff1 ff1{std::span<const std::uint8_t>(keyBytes).first(sample.keyBytes), sample.radix};
        std::vector<std::uint16_t> text = numerals(sample.plain);
        ff1.Encrypt(text, bytes(sample.tweak));
        EXPECT_EQ(text, numerals(sample.cipher));
        // Both calls work in place, so text now holds the cipher numerals and Decrypt has to bring
        // back the plain ones under the same tweak.
        ff1.Decrypt(text, bytes(sample.tweak));
        EXPECT_EQ(text, numerals(sample.plain));
    }
    Ff1 ff1(bytes(key), 10);
    // FF1 splits its input into two halves, so a single numeral is refused. In the next case 10 is
    // refused because radix 10 has the numerals 0 to 9.
    std::vector<std::uint16_t> one{7};
    EXPECT_THROW(ff1.Encrypt(one), std::invalid_argument);
    std::vector<std::uint16_t> notDigits{1, 10};
    EXPECT_THROW(ff1.Encrypt(notDigits), std::invalid_argument);
}

TEST(NumberPrivacyTest, TokensAreOneToOneForEachLengthTheSameWhereverTheNumberStands) {
    auto first = RecordWith("5185", "81932860");
    auto second = RecordWith("81932860", "5185"); // the same numbers in the other fields
    // Two hiders with equal keys are used, so a token must depend on the key and the digits, not
    // on the object or on the field.
    NumberHider hider(NumberPrivacy::Tokenize(Key(1)));
    hider.Apply(first);
    NumberHider another(NumberPrivacy::Tokenize(Key(1)));
    another.Apply(second);

    EXPECT_EQ(Field(first, 3).substr(0, 4), Field(second, 4).substr(0, 4));
    EXPECT_EQ(Field(first, 4).substr(0, 8), Field(second, 3).substr(0, 8));
    // Padding is no part of the number and stays: field 3 is 8 long and keeps 4 "F" after "5185",
    // field 4 is 15 long and keeps 7 after eight digits.
    EXPECT_EQ(Field(first, 3).substr(4), "FFFF");
    EXPECT_EQ(Field(first, 4).substr(8), "FFFFFFF");
    const std::string token = Field(first, 4).substr(0, 8);
    EXPECT_NE(token, "81932860");
    EXPECT_TRUE(
        std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }));

    // Each token is FF1-AES-256 of the digits under the key HKDF-SHA-256 derives from the
    // secret, here derived through libcrypto's other HKDF interface.
    const auto keyHeld = Key(1);
    const auto secret = keyHeld->Bytes();
    std::array<std::uint8_t, 32> derived{};
    // Goes in as the room available in derived and comes back as the number of bytes written.
    std::size_t derivedSize = derived.size();
    // HKDF mixes this text into the result, so it has to match the text behind TokenCipherKey byte
    // for byte. Changing either one would change every token made from an existing key.
    const std::string info = "orvalo subscriber number tokens, FF1-AES-256";
    // No salt is set on this context, so the derivation rests on the secret, the digest and the
    // info text.
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    ASSERT_EQ(EVP_PKEY_derive_init(context), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set1_hkdf_key(context, secret.data(), static_cast<int>(secret.size())),
              1);
    ASSERT_EQ(EVP_PKEY_CTX_add1_hkdf_info(context,
                                          reinterpret_cast<const unsigned char*>(info.data()),
                                          static_cast<int>(info.size())),
              1);
    ASSERT_EQ(EVP_PKEY_derive(context, derived.data(), &derivedSize), 1);
    EVP_PKEY_CTX_free(context);
    EXPECT_EQ(TokenCipherKey(*keyHeld), derived);
    Ff1 ff1(derived, 10);
    // The lengths are 4, 8 and 15 digits; 15 fills field 4 completely. Token takes the bare
    // digits, without padding.
    for (const std::string digits : {"5185", "81932860", "123456789012345"}) {
        std::vector<std::uint16_t> numerals;
        for (const char c : digits)
            numerals.push_back(static_cast<std::uint16_t>(c - '0'));
        ff1.Encrypt(numerals);
        std::string expected;
        for (const std::uint16_t n : numerals)
            expected.push_back(static_cast<char>('0' + n));
        EXPECT_EQ(hider.Token(digits), expected) << digits;
    }

    // One to one: every number of one to four digits has a token of its own.
    for (int length = 1; length <= 4; ++length) {
        SCOPED_TRACE(length);
        std::set<std::string> tokens;
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= 10;
        for (int number = 0; number < count; ++number) {
            std::string digits = std::to_string(number);
            // Leading zeros are part of a number: with length 3, 7 becomes "007". Without them the
            // loop would not cover all the strings of that length.
            digits.insert(0, static_cast<std::size_t>(length) - digits.size(), '0');
            const std::string token = hider.Token(digits);
            ASSERT_EQ(token.size(), digits.size());
            tokens.insert(token);
        }
        // The set drops duplicates, so its size equals count only if no two numbers share a token.
        // For length 4 that means 10000 distinct tokens.
        EXPECT_EQ(tokens.size(), static_cast<std::size_t>(count));
    }

    NumberHider otherKey(NumberPrivacy::Tokenize(Key(2)));
    EXPECT_NE(otherKey.Token("81932860"), hider.Token("81932860"));
}

TEST(NumberPrivacyTest, BlocksGetTheTokensOfTheirRecordsOneByOne) {
    // Numbers of every length the fields hold, a single digit, none, and damaged fields.
    std::vector<std::uint8_t> blocks(2 * BlockSize, '0');
    for (std::size_t r = 0; r < 2 * RecordsPerBlock; ++r) {
        // The cut lengths run from 1 to 8 for field 3 and from 0 to 15 for field 4, where 0 leaves
        // nothing but padding. A number with fewer digits than the cut stays whole: record 3 gives
        // 23757, cut to "2375".
        std::string f3 = std::to_string(r * 7919 % 100000000).substr(0, 1 + r % 8);
        std::string f4 = std::to_string(r * 104729 + 5).substr(0, r % 16);
        if (r == 5)
            f3 = "12A45";
        const auto record = RecordWith(f3, f4);
        // Record r lies in block r / 34, after that block's header. Record 35 starts at 2048 + 8 +
        // 60 = 2116.
        std::copy(record.begin(), record.end(),
                  blocks.begin() + static_cast<std::ptrdiff_t>(r / RecordsPerBlock * BlockSize +
                                                               BlockHeaderSize +
                                                               r % RecordsPerBlock * RecordSize));
    }
    std::vector<std::uint8_t> oneByOne = blocks;
    NumberHider together(NumberPrivacy::Tokenize(Key(3)));
    // The second argument counts blocks, not bytes.
    together.ApplyToBlocks(blocks.data(), 2);
    // A fresh hider with an equal key handles the records singly, so nothing kept inside the first
    // one can influence this result.
    NumberHider single(NumberPrivacy::Tokenize(Key(3)));
    for (std::size_t r = 0; r < 2 * RecordsPerBlock; ++r)
        single.Apply(std::span<std::uint8_t, RecordSize>(
            oneByOne.data() + r / RecordsPerBlock * BlockSize + BlockHeaderSize +
                r % RecordsPerBlock * RecordSize,
            RecordSize));
    // Whole blocks are compared, headers included. The record path does not touch the headers, so
    // any change to them by the block path would fail here.
    EXPECT_EQ(blocks, oneByOne);
}

TEST(NumberPrivacyTest, KeyFilesThatCannotServeAreRefusedWithTheirReason) {
    testing_support::TempDir dir;
    // A file of 32 or 64 bytes that only its owner can read is accepted; 31 bytes is too short.
    // Each refused file breaks one rule, so its reason is unambiguous.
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
            // ADD_FAILURE records the failure and goes on to the next file, where FAIL would leave
            // the test.
            ADD_FAILURE() << refusal.name << " was taken";
        } catch (const KeyFileError& error) {
            EXPECT_NE(std::string(error.what()).find(refusal.reason), std::string::npos)
                << error.what();
        }
    }
}

TEST(NumberPrivacyTest, ANewKeyIsPrivateRandomAndNeverReplacesAFile) {
    testing_support::TempDir dir;
    // With a umask of 0 the system removes no permission bits, so the 0600 checked below must come
    // from WriteNewKeyFile itself. The old mask is put back at once because it applies to the
    // whole process.
    const mode_t oldMask = ::umask(0);
    WriteNewKeyFile(dir / "one");
    ::umask(oldMask);
    WriteNewKeyFile(dir / "two");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "one").c_str(), &info), 0);
    // The mask 07777 also covers the set-user-ID, set-group-ID and sticky bits, so none of those
    // may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    const auto one = ReadKeyFile(dir / "one");
    const auto two = ReadKeyFile(dir / "two");
    EXPECT_FALSE(std::ranges::equal(one->Bytes(), two->Bytes()));

    WriteFile(dir / "kept", 5, 0644);
    // The link's target does not exist. Opening through the link could create it, so the call must
    // refuse the link itself and leave "elsewhere" absent.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
    for (const char* existing : {"kept", "link"})
        EXPECT_THROW(WriteNewKeyFile(dir / existing), KeyFileError) << existing;
    // The size is still 5, so the refused call neither emptied nor overwrote the file.
    EXPECT_EQ(std::filesystem::file_size(dir / "kept"), 5u);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}
