// Object identifiers of the MirrorLink certificate extensions the manager reads.
#pragma once

namespace mlcert {

const char kAppInfoOid[] = "1.3.6.1.4.1.41577.2.1";
const char kDeveloperIdOid[] = "1.3.6.1.4.1.41577.3.1";
const char kServerIdsOid[] = "1.3.6.1.4.1.41577.3.2";
const char kManufacturersOid[] = "1.3.6.1.4.1.41577.3.3";

}  // namespace mlcert
