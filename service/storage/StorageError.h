#pragma once

#include "core/Error.h"
#include "core/fs/StoredCopyFault.h"

#include <string>

namespace keldra {

// A failed transfer to or from a presigned storage link.
class StorageError final : public Error, public StoredCopyFaultSource {
public:
    enum class Kind {
        http,                  // the storage answered with a status outside 200...299 (not 403)
        transport,             // no usable answer: network, time-out, no HTTP response
        urlExpiredOrForbidden, // 403: the link ran out or was refused
        bodyTooLong,           // the body ran past the most the stored copy can be: not that copy
    };

    static StorageError http(int status) { return StorageError(Kind::http, status, {}); }
    static StorageError transport(std::string text) {
        return StorageError(Kind::transport, 0, std::move(text));
    }
    static StorageError urlExpiredOrForbidden() { return StorageError(Kind::urlExpiredOrForbidden, 403, {}); }
    static StorageError bodyTooLong() { return StorageError(Kind::bodyTooLong, 0, {}); }

    Kind kind() const { return kind_; }
    // The HTTP status of `http` (403 for `urlExpiredOrForbidden`, 0 for `transport`).
    int status() const { return status_; }
    // The payload text of `transport`.
    const std::string& text() const { return text_; }

    std::string message() const override {
        switch (kind_) {
        case Kind::http:
            return "Storage returned an error (" + std::to_string(status_) + ").";
        case Kind::transport:
            return text_;
        case Kind::urlExpiredOrForbidden:
            return "The upload link expired.";
        case Kind::bodyTooLong:
            return "Storage sent more than the stored copy holds.";
        }
        return text_;
    }

    // A body too long is a damaged copy, whatever the storage meant by it.
    StoredCopyFault storedCopyFault() const override {
        return kind_ == Kind::bodyTooLong ? StoredCopyFault::damaged : StoredCopyFault::none;
    }

private:
    StorageError(Kind kind, int status, std::string text)
        : kind_(kind), status_(status), text_(std::move(text)) {}

    Kind kind_;
    int status_;
    std::string text_;
};

} // namespace keldra
