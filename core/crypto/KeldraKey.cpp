/*
 * Holds one symmetric key, derived from a passphrase by PBKDF2-HMAC-SHA256 or taken from raw
 * bytes, and uses it for AES-256-GCM sealing and opening. A seal returns a 12-byte nonce and the
 * ciphertext with its 16-byte tag appended; open and openInPlace take that tag off the end before
 * decrypting. Both seal overloads go through sealChecked, and both opening paths feed the cipher
 * in bounded pieces, wiping their output when authentication fails. Names are sealed into a
 * "nonce.ciphertext" Base64 form, a verifier is checked by opening it to a known text, and a
 * separate checksum key is derived from the key by HKDF.
 */
#include "core/crypto/KeldraKey.h"

#include "core/codec/Base64.h"
#include "core/crypto/Kdf.h"
#include "core/crypto/KeldraCryptoError.h"
#include "core/crypto/OpenSslHandles.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace keldra {

namespace {

// The salt and round count are fixed, so the same passphrase always derives the same key; changing
// either one stops earlier keys from being derived again.
constexpr std::string_view keySalt = "tarnwicke-strata-v1";
constexpr std::uint32_t keyRounds = 100000;
// HKDF inputs for checksumKey: the checksum key depends only on this key, yet differs from it.
constexpr std::string_view checksumSalt = "tarnwicke-strata-checksum-v1";
constexpr std::string_view checksumInfo = "file-hmac";
// The plaintext a verifier must open to for checkVerifier to accept the key.
constexpr std::string_view verifierText = "cairn-ok-v1";

// Every sealed buffer ends in the 16-byte tag, so opening refuses anything shorter than that.
constexpr std::size_t ivLength = 12;
constexpr std::size_t tagLength = 16;
[[noreturn]] void fail(KeldraCryptoError::Kind kind) {
    throw KeldraCryptoError(kind);
}

// The cipher writes into a small buffer that stays in cache and is appended to the result: this saves the
// extra pass over the whole output that zero-filling a sized vector would cost on large files.
constexpr std::size_t chunkLength = 64 * 1024;

// Appends the cipher's output for [in, in + size) to out (whose capacity is reserved); false on any
// OpenSSL failure. With a token, CancelledError between chunks once it is requested.
bool cipherAppend(EVP_CIPHER_CTX* ctx, const std::uint8_t* in, std::size_t size, Bytes& out,
                  const CancelToken* cancel = nullptr) {
    // Each piece is at most 64 KiB, so the int cast in EVP_CipherUpdate cannot overflow.
    std::uint8_t chunk[chunkLength];
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        if (cancel != nullptr) {
            // Checked before each piece, so a cancel takes effect within one piece; out keeps
            // whatever pieces were appended before the throw.
            throwIfCancelled(*cancel);
        }
        const std::size_t piece = std::min(size - done, chunkLength);
        int written = 0;
        // GCM emits exactly as many bytes as it takes, so any other count is treated as a failure.
        ok = EVP_CipherUpdate(ctx, chunk, &written, in + done, static_cast<int>(piece)) == 1 &&
             static_cast<std::size_t>(written) == piece;
        if (ok) {
            out.insert(out.end(), chunk, chunk + piece);
            done += piece;
        }
    }
    if (!ok) {
        // What a failed open leaves behind is unauthenticated plaintext; it goes nowhere.
        OPENSSL_cleanse(chunk, std::min(size, chunkLength));
    }
    return ok;
}

} // namespace

KeldraKey KeldraKey::derive(std::string_view passphrase) {
    // An empty passphrase is refused before any derivation.
    if (passphrase.empty()) {
        fail(KeldraCryptoError::Kind::emptyPassphrase);
    }
    // The output length is taken from SymmetricKey's size, so the copy below fills the key
    // exactly.
    const Bytes derived = pbkdf2HmacSha256(passphrase, keySalt, keyRounds, SymmetricKey{}.size());
    SymmetricKey key{};
    std::copy(derived.begin(), derived.end(), key.begin());
    return KeldraKey(key);
}

std::optional<KeldraKey> KeldraKey::fromBytes(const std::uint8_t* data, std::size_t size) {
    SymmetricKey key{};
    // A size even one byte short or long gives nullopt; only an exact-length, non-null buffer is
    // copied.
    if (size != key.size() || data == nullptr) {
        return std::nullopt;
    }
    std::memcpy(key.data(), data, key.size());
    return KeldraKey(key);
}

std::pair<Bytes, Bytes> KeldraKey::seal(const std::uint8_t* plaintext, std::size_t size,
                                        const std::optional<Bytes>& iv) const {
    return sealChecked(plaintext, size, iv, nullptr);
}

std::pair<Bytes, Bytes> KeldraKey::seal(const Bytes& plaintext, const CancelToken& cancel) const {
    return sealChecked(plaintext.data(), plaintext.size(), std::nullopt, &cancel);
}

std::pair<Bytes, Bytes> KeldraKey::sealChecked(const std::uint8_t* plaintext, std::size_t size,
                                               const std::optional<Bytes>& iv,
                                               const CancelToken* cancel) const {
    Bytes nonce;
    if (iv) {
        // A nonce given by the caller must be exactly 12 bytes long and is used as given.
        if (iv->size() != ivLength) {
            fail(KeldraCryptoError::Kind::invalidIV);
        }
        nonce = *iv;
    } else {
        nonce.resize(ivLength);
        // Without a fresh random nonce there is no safe seal; this is the one error a seal reports.
        if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
            fail(KeldraCryptoError::Kind::invalidIV);
        }
    }

    const ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    Bytes sealed;
    // Reserved for the ciphertext plus the tag, so neither cipherAppend nor the tag insert
    // reallocates.
    sealed.reserve(size + tagLength);
    std::uint8_t tag[tagLength];
    int finalLength = 0;
    // GCM produces no bytes at final (finalLength must be 0); the tag is then fetched, so sealed
    // ends up size + 16 bytes long.
    if (!ctx ||
        EVP_EncryptInit_ex2(ctx.get(), ossl::aes256Gcm(), symmetricKey_.data(), nonce.data(), nullptr) != 1 ||
        !cipherAppend(ctx.get(), plaintext, size, sealed, cancel) ||
        EVP_EncryptFinal_ex(ctx.get(), tag, &finalLength) != 1 || finalLength != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagLength), tag) != 1) {
        fail(KeldraCryptoError::Kind::invalidIV);
    }
    sealed.insert(sealed.end(), tag, tag + tagLength);
    return {std::move(nonce), std::move(sealed)};
}

Bytes KeldraKey::open(const std::uint8_t* sealed, std::size_t size, const Bytes& iv) const {
    if (iv.size() != ivLength) {
        fail(KeldraCryptoError::Kind::invalidIV);
    }
    // Anything shorter than a tag cannot be sealed data; for example, 20 bytes split into 4 of
    // ciphertext and 16 of tag.
    if (size < tagLength || sealed == nullptr) {
        fail(KeldraCryptoError::Kind::decryptionFailed);
    }
    const std::size_t cipherLength = size - tagLength;
    std::uint8_t tag[tagLength];
    // The tag is copied off first because it has to be set before EVP_DecryptFinal_ex checks it.
    std::memcpy(tag, sealed + cipherLength, tagLength);

    const ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    Bytes plaintext;
    plaintext.reserve(cipherLength);
    std::uint8_t none[tagLength];
    int finalLength = 0;
    if (!ctx ||
        EVP_DecryptInit_ex2(ctx.get(), ossl::aes256Gcm(), symmetricKey_.data(), iv.data(), nullptr) != 1 ||
        !cipherAppend(ctx.get(), sealed, cipherLength, plaintext) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength), tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), none, &finalLength) != 1 || finalLength != 0) {
        // Nothing of an unauthenticated plaintext may leave this function.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        fail(KeldraCryptoError::Kind::decryptionFailed);
    }
    return plaintext;
}

Bytes KeldraKey::openInPlace(Bytes sealed, const Bytes& iv) const {
    if (iv.size() != ivLength) {
        fail(KeldraCryptoError::Kind::invalidIV);
    }
    if (sealed.size() < tagLength) {
        fail(KeldraCryptoError::Kind::decryptionFailed);
    }
    const std::size_t cipherLength = sealed.size() - tagLength;
    std::uint8_t tag[tagLength];
    std::memcpy(tag, sealed.data() + cipherLength, tagLength);

    const ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    bool ok = ctx && EVP_DecryptInit_ex2(ctx.get(), ossl::aes256Gcm(), symmetricKey_.data(), iv.data(),
                                         nullptr) == 1;
    // GCM may write its output over its input; pieces keep each call's length within an int.
    for (std::size_t done = 0; ok && done < cipherLength;) {
        // Pieces of at most 2^30 bytes keep each length within an int; done advances even after a
        // failure, which only ends the loop.
        const std::size_t piece = std::min(cipherLength - done, std::size_t{1} << 30);
        int written = 0;
        std::uint8_t* at = sealed.data() + done;
        ok = EVP_DecryptUpdate(ctx.get(), at, &written, at, static_cast<int>(piece)) == 1 &&
             static_cast<std::size_t>(written) == piece;
        done += piece;
    }
    std::uint8_t none[tagLength];
    int finalLength = 0;
    if (!ok || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength), tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), none, &finalLength) != 1 || finalLength != 0) {
        // Nothing of an unauthenticated plaintext may leave this function.
        OPENSSL_cleanse(sealed.data(), sealed.size());
        fail(KeldraCryptoError::Kind::decryptionFailed);
    }
    // Dropping the trailing tag leaves just the plaintext in the same buffer.
    sealed.resize(cipherLength);
    return sealed;
}

std::string KeldraKey::sealName(std::string_view name, const std::optional<Bytes>& iv) const {
    const auto [nonce, sealed] = seal(reinterpret_cast<const std::uint8_t*>(name.data()), name.size(), iv);
    // A 12-byte nonce encodes to 16 Base64 characters, the length isSealedName requires of the
    // first part.
    return base64Encode(nonce) + "." + base64Encode(sealed);
}

bool KeldraKey::isSealedName(std::string_view text) {
    const auto dot = text.find('.');
    // The text needs exactly one dot; text with none, or with two or more, is not a sealed name.
    if (dot == std::string_view::npos || text.find('.', dot + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view first = text.substr(0, dot);
    const std::string_view second = text.substr(dot + 1);
    // Only the form is checked and nothing is decrypted, so text sealed under another key still
    // passes.
    return first.size() == 16 && base64Decode(first).has_value() && base64Decode(second).has_value();
}

bool KeldraKey::checkVerifier(std::string_view verifierBase64, std::string_view ivBase64) const {
    const auto sealed = base64Decode(verifierBase64);
    const auto iv = base64Decode(ivBase64);
    // Undecodable Base64 in either part gives false rather than an error.
    if (!sealed || !iv) {
        return false;
    }
    try {
        // Every KeldraCryptoError from opening, including a failed tag under a wrong key, becomes
        // false.
        const Bytes plaintext = open(*sealed, *iv);
        // Compares byte by byte against the verifier text, so the lengths must match as well.
        return plaintext.size() == verifierText.size() &&
               std::equal(plaintext.begin(), plaintext.end(), verifierText.begin(),
                          [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    } catch (const KeldraCryptoError&) {
        return false;
    }
}

SymmetricKey KeldraKey::checksumKey() const {
    const Bytes ikm(symmetricKey_.begin(), symmetricKey_.end());
    // HKDF with its own salt and info gives a key distinct from the one used for sealing.
    const Bytes derived = hkdfSha256(ikm, checksumSalt, checksumInfo, SymmetricKey{}.size());
    SymmetricKey key{};
    std::copy(derived.begin(), derived.end(), key.begin());
    return key;
}

} // namespace keldra
