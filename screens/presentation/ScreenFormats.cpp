/*
 * Thin Qt-side wrappers over the core formatters, converting their UTF-8 texts to QString and
 * joining byte sizes.
 */
#include "screens/presentation/ScreenFormats.h"

#include "core/events/Formatters.h"

namespace keldra {

std::string lowerCased(const std::string& text) {
    // The text goes through QString so lower-casing follows Unicode rules rather than ASCII bytes.
    return QString::fromStdString(text).toLower().toStdString();
}

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

QString usedOfQuotaText(std::int64_t used, std::int64_t quota) {
    return byteText(used) + QStringLiteral(" of ") + byteText(quota);
}

QString timestampInSentence(SystemTime date, SystemTime now) {
    return qtext(formatTimestampInSentence(date, now));
}

} // namespace keldra
