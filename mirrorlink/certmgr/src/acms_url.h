// The ACMS request URL of an application (pure text work, tested alone).
#pragma once

#include <string>

namespace mlcert {

// Every byte but RFC 3986's unreserved characters as %XX, so ordinary ids stay as they are.
std::string PercentEncode(const std::string& value);

// The request URL for entity "DEVELOPER" or "ACMS"; empty for any other entity. A null
// developer id leaves its value out.
std::string AcmsRequestUrl(const std::string& host, const std::string& entity,
                           const std::string& app_identifier, const char* developer_id,
                           const std::string& server_id);

}  // namespace mlcert
