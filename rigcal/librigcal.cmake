# librigcal: the image support library and the calibration engine, exporting exactly the names
# listed in librigcal.map.
vendor_shared_library(rigcal CORE mcv_support rigcal_engine MAP librigcal.map LABELS mcv rigcal)
