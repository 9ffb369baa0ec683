// Creation of the database file and its tables.
#pragma once

namespace preload {

// Creates the database file (mode 0600, links not followed) and the four
// tables if they are missing, then closes the connection again. 0, or -1 on
// failure. create_database() is this plus the start of the maintainer.
int CreateSchema();

}  // namespace preload
