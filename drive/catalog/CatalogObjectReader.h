#pragma once

#include "core/crypto/KeldraKey.h"
#include "drive/format/ObjectMetadata.h"

#include <optional>
#include <string_view>

namespace keldra::LocalCatalog {

// Reads one object's metadata for the drive catalog. The real one reads the object's head and metadata
// slot; tests put one in its place that slows every read, so a listing takes seconds without hundreds of
// thousands of objects on the test's disk.
class ObjectReader {
public:
    virtual ~ObjectReader() = default;
    // The metadata of the object `fileName` in the folder open as `folder`, sealed for `objectID` under the
    // drive's content key; none when it cannot be read or does not open. Called from several threads at
    // once.
    virtual std::optional<LocalFormat::Metadata>
    read(int folder, const char* fileName, std::string_view objectID, const SymmetricKey& content) const = 0;
};

// LocalFormat::readMetadataAt.
class FormatObjectReader final : public ObjectReader {
public:
    std::optional<LocalFormat::Metadata> read(int folder, const char* fileName, std::string_view objectID,
                                              const SymmetricKey& content) const override;
};

} // namespace keldra::LocalCatalog
