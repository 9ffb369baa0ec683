/*
 * Builds the ACMS request URL by plain text work. PercentEncode escapes each query value byte by
 * byte, and AcmsRequestUrl picks the developer or the application request by entity, joining host,
 * fixed parameters and escaped values.
 */
#include "acms_url.h"

#include <ctype.h>

namespace mlcert {

std::string PercentEncode(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Each escaped byte becomes two uppercase hex digits from its high and low four bits:
            // a space (0x20) becomes %20.
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string AcmsRequestUrl(const std::string& host, const std::string& entity,
                           const std::string& app_identifier, const char* developer_id,
                           const std::string& server_id) {
    if (entity == "DEVELOPER") {
        return "http://" + host + "/obtainDeveloperCertificate.html?certificateVersion=1.0&" +
               "developerID=" + (developer_id != nullptr ? PercentEncode(developer_id) : "") +
               "&serverID=" + PercentEncode(server_id);
    }
    if (entity == "ACMS") {
        return "http://" + host + "/obtainCertificate.html?certificateVersion=1.0&" +
               "platformID=Android&runtimeID=Native&appID=" + PercentEncode(app_identifier);
    }
    return std::string();
}

}  // namespace mlcert
