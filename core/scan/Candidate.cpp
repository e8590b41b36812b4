/*
 * Builds candidates that either keep their read and stored paths whole or share a folder record
 * with neighbouring files and keep only the name. CandidateMaker remembers the last folder it made
 * and reuses it while consecutive files have the same read and stored prefixes. A candidate's url
 * and path are rebuilt by concatenation on every call.
 */
#include "core/scan/Candidate.h"

namespace keldra {

Candidate::Candidate(std::string_view url, std::string_view path, SharedText sourceID, std::int64_t size,
                     double mtime, std::shared_ptr<const IndexedFile> existing)
    : size(size), mtime(mtime), existing(std::move(existing)),
      folder_(std::make_shared<const CandidateFolder>(
          CandidateFolder{std::string(url), std::string(path), std::move(sourceID)})) {}

Candidate::Candidate(std::shared_ptr<const CandidateFolder> folder, std::string name, std::int64_t size,
                     double mtime, std::shared_ptr<const IndexedFile> existing)
    : size(size), mtime(mtime), existing(std::move(existing)), folder_(std::move(folder)),
      name_(std::move(name)) {}

std::string Candidate::url() const {
    // For example, "/home/a/docs/" + "x.txt". A default-constructed candidate has no folder and an
    // empty name, so it gives "".
    return folder_ ? folder_->read + name_ : name_;
}

std::string Candidate::path() const {
    return folder_ ? folder_->stored + name_ : name_;
}

const std::string& Candidate::sourceID() const {
    // A static empty string lets a reference be returned even when there is no folder.
    static const std::string none;
    return folder_ ? folder_->sourceID.str() : none;
}

Candidate CandidateMaker::make(std::string_view url, std::string_view path, std::int64_t size, double mtime,
                               std::shared_ptr<const IndexedFile> existing) {
    const std::size_t urlSlash = url.rfind('/');
    const std::size_t pathSlash = path.rfind('/');
    // Sharing needs a slash in both and the same final name. For example, url "/home/a/docs/x.txt"
    // and path "~/docs/x.txt" share "x.txt", while a path ending in "y.txt" keeps both paths
    // whole.
    if (urlSlash == std::string_view::npos || pathSlash == std::string_view::npos ||
        url.substr(urlSlash + 1) != path.substr(pathSlash + 1)) {
        return Candidate(url, path, sourceID_, size, mtime, std::move(existing));
    }
    // Both prefixes keep their trailing slash, so prefix + name rebuilds the full path.
    const std::string_view read = url.substr(0, urlSlash + 1);
    const std::string_view stored = path.substr(0, pathSlash + 1);
    // Only the previous folder is compared, so files from two folders that alternate each get a
    // new folder record.
    if (!last_ || last_->read != read || last_->stored != stored) {
        last_ = std::make_shared<const CandidateFolder>(
            CandidateFolder{std::string(read), std::string(stored), sourceID_});
    }
    return Candidate(last_, std::string(url.substr(urlSlash + 1)), size, mtime, std::move(existing));
}

} // namespace keldra
