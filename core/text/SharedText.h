#pragma once

#include <memory>
#include <string>

namespace keldra {

// Text held once however many hold it: every file a run picks names its source, and copies of this share
// that source's one string instead of repeating it for each file. Made from and read as a string without
// a cast, so it stands where a string field stood.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}

    const std::string& str() const { return text_ ? *text_ : empty(); }
    operator const std::string&() const { return str(); }

    friend bool operator==(const SharedText& left, const SharedText& right) {
        return left.str() == right.str();
    }

private:
    static const std::string& empty() {
        static const std::string none;
        return none;
    }
    std::shared_ptr<const std::string> text_;
};

} // namespace keldra
