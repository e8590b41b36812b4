/*
 * Derives the drive's content key from the account key with HKDF-SHA256, and wraps OpenSSL's
 * AES-256-GCM and HMAC-SHA256 for sealing and checking objects. sealInPlace and openInPlace each
 * make a fresh cipher context per call. StreamingSeal sets its key once in the constructor; each
 * record then needs begin (nonce and additional data), any number of update calls and finish for
 * the tag, in that order. Failing to run the cipher, draw randomness or derive a key throws
 * KeldraCryptoError, except in openInPlace, which returns false.
 */
#include "drive/format/FormatCrypto.h"

#include "core/crypto/KeldraCryptoError.h"

#include <climits>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

namespace keldra::LocalFormat {
namespace {

// Salt and info feed every content key, so changing either gives different keys and earlier
// objects no longer open.
constexpr std::string_view contentSalt = "tarnwicke-strata-local-v2";
constexpr std::string_view contentInfo = "content";

// OpenSSL failing on valid input is not something a caller can fix; it surfaces as the key's own errors.
[[noreturn]] void cipherFailed() {
    // Every cipher, random-source and HMAC failure in this file reports this one kind.
    throw KeldraCryptoError(KeldraCryptoError::Kind::invalidIV);
}
[[noreturn]] void derivationFailed() {
    throw KeldraCryptoError(KeldraCryptoError::Kind::keyDerivationFailed, 0);
}

// GCM lengths go through int; the format's chunks are far below that, but a caller's size is checked
// rather than silently narrowed.
bool fitsInt(std::size_t size) {
    return size <= static_cast<std::size_t>(INT_MAX);
}

} // namespace

SymmetricKey contentKey(const KeldraKey& key) {
    ossl::Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) {
        derivationFailed();
    }
    ossl::KdfCtx context(EVP_KDF_CTX_new(kdf.get()));
    if (!context) {
        derivationFailed();
    }
    const auto& ikm = key.symmetricKey();
    // A writable array because the parameter constructor takes a non-const pointer; size 0 lets
    // OpenSSL take the string's length.
    char digest[] = "SHA256";
    // The account's symmetric key is the input key material; the const_casts only satisfy the
    // constructors' non-const parameters.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()),
                                          ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(contentSalt.data()),
                                          contentSalt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(contentInfo.data()),
                                          contentInfo.size()),
        OSSL_PARAM_construct_end(),
    };
    SymmetricKey out{};
    // The output length is the SymmetricKey's own size, so HKDF expands to exactly one key.
    if (EVP_KDF_derive(context.get(), out.data(), out.size(), params) != 1) {
        derivationFailed();
    }
    return out;
}

Nonce randomNonce() {
    Nonce nonce{};
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
        cipherFailed();
    }
    return nonce;
}

std::array<Nonce, 2> randomNoncePair() {
    // One 24-byte draw: the first 12 bytes become the first nonce, the rest the second.
    std::array<std::uint8_t, 2 * nonceSize> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        cipherFailed();
    }
    std::array<Nonce, 2> nonces{};
    std::copy(bytes.begin(), bytes.begin() + nonceSize, nonces[0].begin());
    std::copy(bytes.begin() + nonceSize, bytes.end(), nonces[1].begin());
    return nonces;
}

Tag sealInPlace(const SymmetricKey& key, const Nonce& nonce, std::uint8_t* data, std::size_t size,
                std::string_view aad) {
    if (!fitsInt(size) || !fitsInt(aad.size())) {
        cipherFailed();
    }
    ossl::CipherCtx context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The nonce goes in as the IV at GCM's default 12-byte length, which matches nonceSize. The
    // additional data goes in through an update with no output buffer.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const std::uint8_t*>(aad.data()),
                          static_cast<int>(aad.size())) != 1) {
        cipherFailed();
    }
    // Encrypts in place. An empty plaintext skips this update, yet the tag still covers the
    // additional data.
    if (size > 0 && EVP_EncryptUpdate(context.get(), data, &length, data, static_cast<int>(size)) != 1) {
        cipherFailed();
    }
    Tag tag{};
    // GCM's final step produces no further bytes, so pointing it at data + size writes nothing
    // beyond the buffer. The 16-byte tag is read only after that step.
    if (EVP_EncryptFinal_ex(context.get(), data + size, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) !=
            1) {
        cipherFailed();
    }
    return tag;
}

StreamingSeal::StreamingSeal(const SymmetricKey& key) : context_(EVP_CIPHER_CTX_new()) {
    // The cipher and key are set once here with no nonce; begin supplies each record's nonce, so a
    // record must start with begin.
    if (!context_ ||
        EVP_EncryptInit_ex(context_.get(), EVP_aes_256_gcm(), nullptr, key.data(), nullptr) != 1) {
        cipherFailed();
    }
}

StreamingSeal::~StreamingSeal() = default;

void StreamingSeal::begin(const Nonce& nonce, std::string_view aad) {
    int length = 0;
    // Re-initialising with only the nonce keeps the constructor's key and starts a fresh GCM
    // computation, so no earlier record's state carries over.
    if (!fitsInt(aad.size()) ||
        EVP_EncryptInit_ex(context_.get(), nullptr, nullptr, nullptr, nonce.data()) != 1 ||
        EVP_EncryptUpdate(context_.get(), nullptr, &length, reinterpret_cast<const std::uint8_t*>(aad.data()),
                          static_cast<int>(aad.size())) != 1) {
        cipherFailed();
    }
}

void StreamingSeal::update(std::uint8_t* data, std::size_t size) {
    int length = 0;
    // Zero-length pieces are skipped; the int check runs only for pieces that are encrypted.
    if (size > 0 && (!fitsInt(size) ||
                     EVP_EncryptUpdate(context_.get(), data, &length, data, static_cast<int>(size)) != 1)) {
        cipherFailed();
    }
}

Tag StreamingSeal::finish() {
    Tag tag{};
    // GCM's final step writes nothing here; the buffer exists only because the call wants an
    // output pointer.
    std::uint8_t unused[16];
    int length = 0;
    if (EVP_EncryptFinal_ex(context_.get(), unused, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) !=
            1) {
        cipherFailed();
    }
    return tag;
}

// nonce must point at 12 bytes and tag at tagSize (16) bytes.
bool openInPlace(const SymmetricKey& key, const std::uint8_t* nonce, std::uint8_t* data, std::size_t size,
                 const std::uint8_t* tag, std::string_view aad) {
    // A size beyond int is reported as a failed open, not thrown.
    if (!fitsInt(size) || !fitsInt(aad.size())) {
        return false;
    }
    ossl::CipherCtx context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const std::uint8_t*>(aad.data()),
                          static_cast<int>(aad.size())) != 1) {
        return false;
    }
    if (size > 0 && EVP_DecryptUpdate(context.get(), data, &length, data, static_cast<int>(size)) != 1) {
        return false;
    }
    // The expected tag is set after the ciphertext and before the final step, which is where GCM
    // compares it.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize),
                            const_cast<std::uint8_t*>(tag)) != 1) {
        return false;
    }
    // Returns true only when the tag matches, but the plaintext is already in data before that
    // check.
    return EVP_DecryptFinal_ex(context.get(), data + size, &length) == 1;
}

StreamingHmac::StreamingHmac(const SymmetricKey& key) {
    EVP_MAC* const mac = ossl::hmac();
    // A null algorithm from ossl::hmac() is treated as a cipher failure.
    if (!mac) {
        cipherFailed();
    }
    context_.reset(EVP_MAC_CTX_new(mac));
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    // Checking the context after reset makes a failed EVP_MAC_CTX_new and a failed init throw
    // alike. The whole checksum key is the HMAC key.
    if (!context_ || EVP_MAC_init(context_.get(), key.data(), key.size(), params) != 1) {
        cipherFailed();
    }
}

StreamingHmac::~StreamingHmac() = default;

void StreamingHmac::update(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && EVP_MAC_update(context_.get(), data, size) != 1) {
        cipherFailed();
    }
}

std::array<std::uint8_t, 32> StreamingHmac::finish() {
    std::array<std::uint8_t, 32> out{};
    std::size_t length = 0;
    // Anything other than exactly 32 bytes from the final step, SHA-256's output size, counts as a
    // failure.
    if (EVP_MAC_final(context_.get(), out.data(), &length, out.size()) != 1 || length != out.size()) {
        cipherFailed();
    }
    return out;
}

} // namespace keldra::LocalFormat
