# libmlcert.so: the static core, exporting exactly the names listed in libmlcert.map.
vendor_shared_library(mlcert CORE mlcert_core MAP libmlcert.map LABELS mlcert)
