/*
 * Tests the passphrase-derived key end to end: derivation against fixed vectors, loading from raw
 * bytes, sealing and opening with 12-byte IVs and 16-byte tags, the sealed-name text form and its
 * shape check, verifier checking, the keyed checksum and the fixed error texts. Two keys held in
 * function-local statics are shared by the tests, so each of them is derived only once. Expected
 * failures are compared as error kinds through errorOf, so one expectation can check both that a
 * call throws and which kind it throws.
 */
#include "core/codec/Base64.h"
#include "core/codec/Hex.h"
#include "core/crypto/KeldraCryptoError.h"
#include "core/crypto/KeldraKey.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace keldra;
using Kind = KeldraCryptoError::Kind;

namespace {

// Derivation is the slow step (100000 rounds); the tests share a few keys.
const KeldraKey& horseKey() {
    // A function-local static is initialised once, on first use, so only the first test that asks
    // for this key pays for the derivation.
    static const KeldraKey key = KeldraKey::derive("correct horse battery staple");
    return key;
}
const KeldraKey& otherKey() {
    static const KeldraKey key = KeldraKey::derive("another passphrase");
    return key;
}

// Only KeldraCryptoError is caught here, so any other exception, such as CancelledError, passes
// through and fails the test.
template <typename F> std::optional<Kind> errorOf(F&& f) {
    try {
        f();
    } catch (const KeldraCryptoError& error) {
        return error.kind();
    }
    // Returning nullopt when f returns normally makes an EXPECT_EQ against a Kind fail visibly
    // when the expected throw never happens.
    return std::nullopt;
}

} // namespace

TEST(KeldraKeyDerive, MatchesPbkdf2WithTheFixedSaltAndRounds) {
    // Computed independently (Python cryptography): PBKDF2-HMAC-SHA256, "tarnwicke-strata-v1", 100000.
    EXPECT_EQ(hexEncode(horseKey().symmetricKey().data(), 32),
              "9781d92bb42ee11c51f6f400a919d8686df5fe15ff2977434fa7560a68f3c58e");
    // A fresh derivation from the same text must equal the cached key, so derivation is
    // deterministic and key equality compares contents.
    EXPECT_EQ(KeldraKey::derive("correct horse battery staple"), horseKey());
}

TEST(KeldraKeyDerive, UsesThePassphraseExactlyAsTyped) {
    // An empty passphrase throws emptyPassphrase instead of deriving a key, while a single space
    // below is accepted as a passphrase.
    EXPECT_EQ(errorOf([] { KeldraKey::derive(""); }), Kind::emptyPassphrase);

    const KeldraKey space = KeldraKey::derive(" ");
    const KeldraKey plain = KeldraKey::derive("secret");
    const KeldraKey leading = KeldraKey::derive(" secret");
    const KeldraKey capital = KeldraKey::derive("Secret");
    // "é" precomposed and as "e" + combining accent: no normalisation, so two keys.
    const KeldraKey composed = KeldraKey::derive("caf\xc3\xa9");
    const KeldraKey decomposed = KeldraKey::derive("cafe\xcc\x81");
    // A std::set merges equal elements, so a size of 6 shows that every pair of these keys
    // differs.
    const std::set<SymmetricKey> distinct{space.symmetricKey(),    plain.symmetricKey(),
                                          leading.symmetricKey(),  capital.symmetricKey(),
                                          composed.symmetricKey(), decomposed.symmetricKey()};
    EXPECT_EQ(distinct.size(), 6u);
}

TEST(KeldraKeyFromBytes, AcceptsExactly32Bytes) {
    // Lengths 31, 33 and 0 give a false result; a wrong length is reported through the return
    // value, not by throwing.
    EXPECT_FALSE(KeldraKey::fromBytes(Bytes(31, 1)));
    EXPECT_FALSE(KeldraKey::fromBytes(Bytes(33, 1)));
    EXPECT_FALSE(KeldraKey::fromBytes(Bytes{}));
    // The derived key's 32 raw bytes, loaded back, give an equal key.
    const Bytes stored(horseKey().symmetricKey().begin(), horseKey().symmetricKey().end());
    EXPECT_EQ(KeldraKey::fromBytes(stored), horseKey());
}

TEST(KeldraKeySeal, SealedSizeIsPlainPlusTagAndOpensBack) {
    // The sizes include 0, large inputs and values on both sides of 16, and the sealed output is
    // always the plain size plus 16 with no padding: 17 bytes seal to 33.
    for (const std::size_t size : {0u, 1u, 15u, 16u, 17u, 4096u, 100000u}) {
        Bytes plain(size);
        for (std::size_t i = 0; i < size; ++i) {
            // The pattern truncates to a byte: i = 40 gives 283, stored as 27. This fills the
            // buffer with varied bytes, so a byte that moves shows up in the comparison.
            plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        const auto [iv, sealed] = horseKey().seal(plain);
        EXPECT_EQ(iv.size(), 12u);
        EXPECT_EQ(sealed.size(), size + 16) << size;
        EXPECT_EQ(horseKey().open(sealed, iv), plain) << size;
        // open and openInPlace must give the same plaintext for the same input.
        EXPECT_EQ(horseKey().openInPlace(sealed, iv), plain) << size;
    }
}

// A pause reaches a large seal between its pieces; until then the seal is the plain one.
TEST(KeldraKeySeal, ASealWithATokenOpensBackAndGivesUpOnceItIsCancelled) {
    const Bytes plain(300'000, 0x5a);
    CancelSource running;
    // A token that is never stopped must still give output that the plain open accepts.
    const auto [iv, sealed] = horseKey().seal(plain, running.get_token());
    EXPECT_EQ(horseKey().open(sealed, iv), plain);
    CancelSource stopped;
    // Stop is requested before the call, and the seal throws CancelledError rather than a
    // KeldraCryptoError, so EXPECT_THROW is used here instead of errorOf.
    stopped.request_stop();
    EXPECT_THROW((void)horseKey().seal(plain, stopped.get_token()), CancelledError);
}

TEST(KeldraKeySeal, EachSealUsesAFreshNonce) {
    const Bytes plain = toBytes("~/Documents/taxes.pdf");
    std::set<Bytes> ivs;
    std::set<Bytes> sealedSet;
    // Fifty seals of one plaintext must give 50 distinct IVs and 50 distinct ciphertexts, so any
    // repeated nonce shows up as a smaller set.
    for (int i = 0; i < 50; ++i) {
        auto [iv, sealed] = horseKey().seal(plain);
        ivs.insert(iv);
        sealedSet.insert(sealed);
    }
    EXPECT_EQ(ivs.size(), 50u);
    EXPECT_EQ(sealedSet.size(), 50u);
}

TEST(KeldraKeySeal, RejectsIVsOtherThan12Bytes) {
    const Bytes plain = toBytes("data");
    const auto [iv, sealed] = horseKey().seal(plain);
    // Sizes 0, 11, 13 and 16 surround the one accepted length. Open also reports invalidIV for
    // them, not decryptionFailed.
    for (const std::size_t size : {0u, 11u, 13u, 16u}) {
        const Bytes badIV(size, 0x42);
        EXPECT_EQ(errorOf([&] { horseKey().seal(plain, badIV); }), Kind::invalidIV) << size;
        EXPECT_EQ(errorOf([&] { horseKey().open(sealed, badIV); }), Kind::invalidIV) << size;
    }
    // A given 12-byte IV is used as it is.
    const Bytes fixedIV(12, 0x42);
    // With a caller-supplied IV, sealing is deterministic: the same key, IV and plaintext give
    // equal results.
    EXPECT_EQ(horseKey().seal(plain, fixedIV), horseKey().seal(plain, fixedIV));
}

TEST(KeldraKeyOpen, EveryDamageIsDecryptionFailed) {
    const Bytes plain = toBytes("The quick brown fox");
    const auto [iv, sealed] = horseKey().seal(plain);

    // 15 bytes is one short of the 16-byte tag, so it cannot hold even an empty plaintext's tag.
    // It still fails as decryptionFailed, like empty or truncated input, rather than with a
    // separate length error.
    EXPECT_EQ(errorOf([&] { horseKey().open(Bytes(15, 0), iv); }), Kind::decryptionFailed);
    EXPECT_EQ(errorOf([&] { horseKey().open(Bytes{}, iv); }), Kind::decryptionFailed);
    // A wrong key also gives decryptionFailed, so a caller cannot tell a wrong key from damaged
    // data.
    EXPECT_EQ(errorOf([&] { otherKey().open(sealed, iv); }), Kind::decryptionFailed);
    EXPECT_EQ(errorOf([&] { otherKey().openInPlace(sealed, iv); }), Kind::decryptionFailed);
    EXPECT_EQ(errorOf([&] { horseKey().openInPlace(Bytes(15, 0), iv); }), Kind::decryptionFailed);
    EXPECT_EQ(errorOf([&] { horseKey().open(Bytes(sealed.begin(), sealed.end() - 1), iv); }),
              Kind::decryptionFailed);

    // Any single changed bit, in the ciphertext, the tag or the IV.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        // sealed holds both the ciphertext and the tag, so flipping the low bit of each byte in
        // turn covers both.
        Bytes damaged = sealed;
        damaged[i] ^= 0x01;
        EXPECT_EQ(errorOf([&] { horseKey().open(damaged, iv); }), Kind::decryptionFailed) << "byte " << i;
        EXPECT_EQ(errorOf([&] { horseKey().openInPlace(damaged, iv); }), Kind::decryptionFailed)
            << "byte " << i;
    }
    for (std::size_t i = 0; i < iv.size(); ++i) {
        Bytes damagedIV = iv;
        // The IV keeps its 12 bytes when a bit is flipped, so the error must be decryptionFailed,
        // not invalidIV.
        damagedIV[i] ^= 0x80;
        EXPECT_EQ(errorOf([&] { horseKey().open(sealed, damagedIV); }), Kind::decryptionFailed) << "iv " << i;
    }
}

TEST(KeldraKeySealName, HasTheSealedNameShapeAndOpensToTheName) {
    for (const std::string& name :
         std::vector<std::string>{"", "~/Documents/report.pdf", "/Volumes/Photos/2024/IMG_0001.HEIC",
                                  "~/Música/canción ñ.mp3", std::string(300, 'x')}) {
        // The shape is base64(IV) "." base64(sealed). A 12-byte IV encodes to exactly 16
        // characters (12 / 3 × 4). Even an empty name leaves a 16-byte tag, which encodes to 24
        // characters (ceil(16 / 3) × 4), hence at least 24 after the dot.
        const std::string sealedName = horseKey().sealName(name);
        const auto dot = sealedName.find('.');
        ASSERT_NE(dot, std::string::npos);
        EXPECT_EQ(dot, 16u) << sealedName;
        // A second dot must not appear; the standard base64 alphabet has no '.', so neither piece
        // can add one.
        EXPECT_EQ(sealedName.find('.', dot + 1), std::string::npos) << sealedName;
        EXPECT_GE(sealedName.size() - dot - 1, 24u);
        EXPECT_TRUE(KeldraKey::isSealedName(sealedName)) << sealedName;

        const auto iv = base64Decode(sealedName.substr(0, dot));
        const auto sealed = base64Decode(sealedName.substr(dot + 1));
        ASSERT_TRUE(iv && sealed);
        // Decoding both pieces and opening them gives the name back byte for byte, the UTF-8 one
        // included.
        EXPECT_EQ(toString(horseKey().open(*sealed, *iv)), name);
    }
    // The same name sealed twice reads differently.
    EXPECT_NE(horseKey().sealName("~/a.txt"), horseKey().sealName("~/a.txt"));
    // sealName rejects an 11-byte IV with invalidIV, just as seal does.
    EXPECT_EQ(errorOf([] { horseKey().sealName("~/a.txt", Bytes(11, 0)); }), Kind::invalidIV);
}

TEST(KeldraKeyIsSealedName, LooksAtTheShapeOnly) {
    const std::string first16 = "AAAAAAAAAAAAAAAA"; // 12 zero bytes
    // Only the format is judged: 16 base64 characters, one dot, then a valid base64 piece whose
    // length is a multiple of four. No key or decryption is involved.
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {first16 + "." + "AAAAAAAAAAAAAAAAAAAAAA==", true},
        {first16 + ".", true},             // empty second piece decodes to no bytes
        {"~/Docs/abcdefghij.txt", false},  // first piece not 16 characters
        {"abcdefghijklmnop.Zm9v", true},   // a plain name of that shape passes
        {first16, false},                  // no full stop
        {first16 + ".Zm9v.Zm9v", false},   // two full stops
        {first16 + "..", false},           // empty pieces are kept, so three
        {"AAAAAAAAAAAAAAA.Zm9v", false},   // 15 characters
        {"AAAAAAAAAAAAAAAAA.Zm9v", false}, // 17 characters
        {"AAAAAAAAAAAAAA==.Zm9v", true},   // padding is base64 too
        {"AAAAAAAA AAAAAAA.Zm9v", false},  // whitespace
        {"AAAAAAAAAAAAAAA-.Zm9v", false},  // URL-safe alphabet
        {first16 + ".Zm9", false},         // length not a multiple of four
        {first16 + ".Zm9v\n", false},      // trailing line break
        {"." + first16, false},            // empty first piece
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeldraKey::isSealedName(c.text), c.expected) << "\"" << c.text << "\"";
    }
}

TEST(KeldraKeyCheckVerifier, TrueOnlyForTheSameKeysVerifier) {
    // The verifier is a known text sealed with this key. Below, texts that open but differ,
    // including a prefix of it, are rejected, so the opened text itself is compared.
    const auto [iv, sealed] = horseKey().seal(toBytes("cairn-ok-v1"));
    const std::string verifier = base64Encode(sealed);
    const std::string ivText = base64Encode(iv);
    EXPECT_TRUE(horseKey().checkVerifier(verifier, ivText));
    EXPECT_FALSE(otherKey().checkVerifier(verifier, ivText));

    const auto [otherIV, otherText] = horseKey().seal(toBytes("cairn-ok-v2"));
    const auto [shortIV, prefixText] = horseKey().seal(toBytes("cairn-ok-v"));
    const struct {
        std::string verifier;
        std::string iv;
    } rejected[] = {
        {"not base64!", ivText},
        {verifier, "###"},
        {verifier.substr(0, 8), ivText},                   // too short to hold a tag
        {verifier, base64Encode(Bytes(11, 0))},            // IV of the wrong size
        {base64Encode(otherText), base64Encode(otherIV)},  // opens, other text
        {base64Encode(prefixText), base64Encode(shortIV)}, // opens, a prefix of the text
        {"", ""},
    };
    for (const auto& r : rejected) {
        EXPECT_FALSE(horseKey().checkVerifier(r.verifier, r.iv)) << r.verifier << " / " << r.iv;
    }
}

TEST(KeldraKeyChecksum, ChecksumKeyAndChecksumMatchAnIndependentComputation) {
    // Python cryptography: HKDF-SHA256(key, "tarnwicke-strata-checksum-v1", "file-hmac"), then HMAC-SHA256.
    const SymmetricKey checksumKey = horseKey().checksumKey();
    EXPECT_EQ(hexEncode(checksumKey.data(), checksumKey.size()),
              "9be34a82bc71b5efa0fcc27c35792990a745b7aec91bce7fa8c7dd7d021290a2");
    const Bytes content = toBytes("hello, keldra\n");
    EXPECT_EQ(keyedChecksumHex(checksumKey, content.data(), content.size()),
              "7a7da91f0e1efbb774218aa822470b7ea4ee09bc24a72d5e736d22e635396739");
    // A different passphrase gives a different checksum key.
    EXPECT_NE(otherKey().checksumKey(), checksumKey);
}

// For keyDerivationFailed, the code passed in appears in parentheses, negative values included.
// The other kinds have fixed texts.
TEST(KeldraCryptoErrorTexts, AreTheFixedUserTexts) {
    const struct {
        KeldraCryptoError error;
        const char* text;
    } cases[] = {
        {KeldraCryptoError(Kind::keyDerivationFailed, -4300), "Couldn't derive the Keldra key (-4300)."},
        {KeldraCryptoError(Kind::keyDerivationFailed, -1), "Couldn't derive the Keldra key (-1)."},
        {KeldraCryptoError(Kind::emptyPassphrase), "Enter your Keldra passphrase."},
        {KeldraCryptoError(Kind::invalidBase64), "The encrypted data isn't valid base64."},
        {KeldraCryptoError(Kind::invalidSealedName), "The encrypted name isn't in the expected format."},
        {KeldraCryptoError(Kind::invalidIV), "The encryption IV isn't 12 bytes."},
        {KeldraCryptoError(Kind::decryptionFailed),
         "Couldn't decrypt: the data is damaged or the key is wrong."},
        {KeldraCryptoError(Kind::invalidUTF8), "The decrypted name isn't valid text."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.text);
        // what() returns a C string, so EXPECT_STREQ compares its contents rather than its
        // address.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}
